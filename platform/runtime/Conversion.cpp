// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/Conversion.h"

#include "runtime/Failures.h"
#include "runtime/Memory.h"
#include "runtime/MemoryHeadroom.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace runtime {

namespace {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads the text run by run, as it comes: the runs may cut it anywhere.
class IntegerReader {
public:
    // Takes the next run of the text; false once the text can no longer be
    // an integer, whatever follows.
    bool Take(std::string_view run)
    {
        for (std::size_t i = 0; i < run.size() && stage_ != Stage::Bad;) {
            if (Step(run[i]))
                ++i;
        }
        return stage_ != Stage::Bad;
    }

    // The value of the whole text taken, if it is an integer.
    std::optional<std::int32_t> Finish() const
    {
        // Nothing after the blanks, the sign or a prefix: no number.
        if (stage_ != Stage::Digits && stage_ != Stage::Zero)
            return std::nullopt;
        if (hex_) {
            // The digits form a 32-bit pattern; a minus sign negates it
            // modulo 2^32, so unsigned arithmetic carries the wrap-around.
            const std::uint32_t value = negative_ ? 0u - value_ : value_;
            return static_cast<std::int32_t>(value); // modular since C++20
        }
        if (negative_) {
            if (value_ > 2147483648u)
                return std::nullopt;
            return static_cast<std::int32_t>(-static_cast<std::int64_t>(value_));
        }
        if (value_ > 2147483647u)
            return std::nullopt;
        return static_cast<std::int32_t>(value_);
    }

private:
    enum class Stage {
        Blanks, // leading blanks
        Prefix, // after the blanks and the sign, if any
        Zero,   // a '0' where a prefix could begin: "0x" or a decimal zero
        Hex,    // after a hexadecimal prefix: at least one digit to come
        Digits, // in the digits
        Bad,    // not an integer
    };

    // Handles c; false when c is to be looked at again in the new stage.
    bool Step(char c)
    {
        switch (stage_) {
        case Stage::Blanks:
            if (c == ' ')
                return true;
            stage_ = Stage::Prefix;
            if (c == '+' || c == '-') {
                negative_ = c == '-';
                return true;
            }
            return false;
        case Stage::Prefix:
            if (c == '$' || c == 'x' || c == 'X') {
                hex_ = true;
                stage_ = Stage::Hex;
                return true;
            }
            if (c == '0') {
                stage_ = Stage::Zero; // value_ stays 0: a decimal zero so far
                return true;
            }
            stage_ = Stage::Digits;
            return false;
        case Stage::Zero:
            if (c == 'x' || c == 'X') {
                hex_ = true;
                stage_ = Stage::Hex;
                return true;
            }
            stage_ = Stage::Digits;
            return false;
        case Stage::Hex:
        case Stage::Digits:
            if (hex_) {
                const int digit = HexDigitValue(c);
                if (digit < 0 || value_ > 0x0FFFFFFFu) {
                    stage_ = Stage::Bad;
                    return true;
                }
                value_ = value_ * 16u + static_cast<std::uint32_t>(digit);
            } else {
                // At most 214748364 * 10 + 9 before the range check.
                if (c < '0' || c > '9' || value_ > 214748364u) {
                    stage_ = Stage::Bad;
                    return true;
                }
                value_ = value_ * 10u + static_cast<std::uint32_t>(c - '0');
            }
            stage_ = Stage::Digits;
            return true;
        case Stage::Bad:
            return true;
        }
        return true;
    }

    Stage stage_ = Stage::Blanks;
    bool negative_ = false;
    bool hex_ = false;
    std::uint32_t value_ = 0;
};

// Copies a run of text to `to`, part by part.
class RunCopy final : public PartWriter {
public:
    RunCopy(char* to, std::string_view from) noexcept : to_(to), from_(from) {}
    void Write(std::size_t from, std::size_t to) const noexcept override
    {
        std::memcpy(to_ + from, from_.data() + from, to - from);
    }

private:
    char* to_;
    std::string_view from_;
};

// Calls its argument with each run of the text, in order.
using TextRuns = std::function<void(const std::function<bool(std::string_view)>&)>;

std::int32_t IntegerFromRuns(const TextRuns& runs)
{
    IntegerReader reader;
    std::uint64_t size = 0;
    runs([&](std::string_view run) {
        size += run.size();
        reader.Take(run);
        return true; // on to the end: the message needs the whole size
    });
    if (const auto value = reader.Finish())
        return *value;
    // The message quotes the whole text, which may be a pasted answer of
    // gigabytes: its one copy, into memory obtained at once (faulted in by
    // several threads when large) and checked beforehand. The string is
    // given its length first (a fill of pages already in), and each run is
    // then copied to its place by as many threads as pay for its size: a
    // run may exist only while it is visited, so each is copied then.
    constexpr std::size_t kWords = 32;
    RequireMemory(size + kWords);
    std::string message;
    message.reserve(static_cast<std::size_t>(size) + kWords);
    AdviseHugePages(message.data(), message.capacity());
    PrefaultPages(message.data(), message.capacity());
    message.resize(static_cast<std::size_t>(size) + 1);
    message.front() = '\'';
    std::size_t at = 1;
    runs([&](std::string_view run) {
        if (!run.empty())
            PrefaultAndWrite(message.data() + at, run.size(), RunCopy(message.data() + at, run));
        at += run.size();
        return true;
    });
    message += "' is not a valid integer value";
    throw EConvertError(std::move(message));
}

} // namespace

std::int32_t IntegerFromText(std::string_view text)
{
    return IntegerFromRuns([text](const std::function<bool(std::string_view)>& visit) { visit(text); });
}

std::int32_t IntegerFromField(const Field& field)
{
    return IntegerFromRuns([&field](const std::function<bool(std::string_view)>& visit) { field.ReadText(visit); });
}

} // namespace runtime
