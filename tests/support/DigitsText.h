// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// A text of digits by position, made as it is read (as the search leaves its
// answer) or stored: byte i is '0' + i % 10, so any part of it tells where it
// came from.

#include "runtime/GeneratedText.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace test_support {

class Digits final : public runtime::GeneratedText {
public:
    explicit Digits(std::uint64_t size) : size_(size) {}
    std::uint64_t Size() const noexcept override { return size_; }
    void Write(std::uint64_t from, std::size_t length, char* out) const noexcept override
    {
        for (std::size_t i = 0; i < length; ++i)
            out[i] = static_cast<char>('0' + (from + i) % 10);
    }
    bool Ascii() const noexcept override { return true; }

private:
    std::uint64_t size_;
};

// The first `size` bytes of the same text, stored.
inline std::string DigitsString(std::size_t size)
{
    std::string s(size, '0');
    Digits(size).Write(0, size, s.data());
    return s;
}

} // namespace test_support
