// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Deliberately plain restatements of the reading and search rules, written
// differently from the real code, for differential tests and the fuzzer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace test_support::reference {

inline bool IsDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool IsHexDigit(char c)
{
    return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

inline std::uint64_t HexValue(std::string_view digits)
{
    std::uint64_t value = 0;
    for (const char c : digits) {
        const std::string_view alphabet = "0123456789abcdef";
        const char lower = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
        value = value * 16 + alphabet.find(lower);
    }
    return value;
}

// The integer a text reads as, or nothing when the text is rejected.
// Significant digits are counted instead of checking the value digit by
// digit: at most 10 decimal and 8 hexadecimal ones can pass.
inline std::optional<std::int32_t> IntegerFromText(std::string_view text)
{
    std::string_view rest = text;
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    bool hex = false;
    for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (rest.substr(0, prefix.size()) == prefix) {
            hex = true;
            rest.remove_prefix(prefix.size());
            break;
        }
    }
    if (rest.empty())
        return std::nullopt;
    for (const char c : rest)
        if (!(hex ? IsHexDigit(c) : IsDecimalDigit(c)))
            return std::nullopt;
    while (rest.size() > 1 && rest.front() == '0')
        rest.remove_prefix(1);

    if (hex) {
        if (rest.size() > 8)
            return std::nullopt;
        auto value = static_cast<std::int64_t>(HexValue(rest));
        if (negative)
            value = -value;
        // Reduce modulo 2^32 into the signed range.
        value = ((value % 4294967296) + 4294967296) % 4294967296;
        if (value >= 2147483648)
            value -= 4294967296;
        return static_cast<std::int32_t>(value);
    }
    if (rest.size() > 10)
        return std::nullopt;
    const std::int64_t magnitude = std::stoll(std::string(rest));
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < -2147483648LL || value > 2147483647LL)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// The answer for first..last, number by number: every positive multiple of
// three in the range, each followed by "; ". Apart from the program's writer,
// so that a fault in that writer is not in the expected text too.
inline std::string MultiplesText(std::int64_t first, std::int64_t last)
{
    std::string text;
    for (std::int64_t v = first < 1 ? 1 : first; v <= last; ++v)
        if (v % 3 == 0)
            text.append(std::to_string(v)).append("; ");
    return text;
}

// The bytes the number v adds to an answer: its decimal digits and "; " when
// it is a positive multiple of three, none otherwise.
inline std::uint64_t AnswerBytesOf(std::int64_t v)
{
    if (v < 1 || v % 3 != 0)
        return 0;
    std::uint64_t digits = 1;
    for (std::int64_t rest = v; rest >= 10; rest /= 10)
        ++digits;
    return digits + 2;
}

// What a search on two bound texts leaves in the result field, or the
// message of its failure, computed by walking the range number by number.
struct Outcome {
    std::string text;
    std::string failure; // empty when the search succeeds
    bool operator==(const Outcome&) const = default;
};

inline Outcome Search(std::string_view lower, std::string_view upper)
{
    const auto notInteger = [](std::string_view t) {
        // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on
        // "literal" + std::string&& at -O3.
        std::string message = "'";
        message.append(t).append("' is not a valid integer value");
        return Outcome{"", std::move(message)};
    };
    const auto a = IntegerFromText(lower);
    if (!a)
        return notInteger(lower);
    const auto b = IntegerFromText(upper);
    if (!b)
        return notInteger(upper);
    const std::int64_t length = std::int64_t{*b} - std::int64_t{*a} + 1;
    if (length < 0 || length >= 536870912)
        return {"", "Range check error"};
    Outcome outcome;
    for (std::int64_t v = *a; v <= *b; ++v)
        if (v > 0 && v % 3 == 0)
            outcome.text += std::to_string(v) + "; ";
    return outcome;
}

} // namespace test_support::reference
