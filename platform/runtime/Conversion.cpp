// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "Conversion.h"

#include "Failures.h"
#include "MemoryHeadroom.h"

#include <optional>

namespace {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> ParseInteger(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;

    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }

    bool hex = false;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        i += 1;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }

    if (i == s.size())
        return std::nullopt; // nothing after the blanks, the sign or the prefix

    if (hex) {
        // The digits form a 32-bit pattern; a minus sign negates it modulo
        // 2^32, so unsigned arithmetic carries the wrap-around.
        std::uint32_t value = 0;
        for (; i < s.size(); ++i) {
            const int digit = HexDigitValue(s[i]);
            if (digit < 0 || value > 0x0FFFFFFFu)
                return std::nullopt;
            value = value * 16u + static_cast<std::uint32_t>(digit);
        }
        if (negative)
            value = 0u - value;
        return static_cast<std::int32_t>(value); // modular since C++20
    }

    std::uint32_t value = 0; // at most 214748364 * 10 + 9 before the range check
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c < '0' || c > '9' || value > 214748364u)
            return std::nullopt;
        value = value * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative) {
        if (value > 2147483648u)
            return std::nullopt;
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
    }
    if (value > 2147483647u)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace

std::int32_t IntegerFromText(std::string_view text)
{
    if (const auto value = ParseInteger(text))
        return *value;
    // The message quotes the whole text, which may be a pasted answer of
    // gigabytes.
    constexpr std::size_t kWords = 32;
    RequireMemory(text.size() + kWords);
    std::string message;
    message.reserve(text.size() + kWords);
    message += '\'';
    message += text;
    message += "' is not a valid integer value";
    throw EConvertError(std::move(message));
}
