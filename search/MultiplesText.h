// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The answer text of a search: every multiple of three in a range of
// positive integers, ascending, each followed by "; ".

#include "runtime/GeneratedText.h"

#include <cstdint>
#include <string>

namespace search {

// Exact length in bytes of MultiplesOfThreeText(first, last).
std::uint64_t MultiplesOfThreeTextLength(std::int64_t first, std::int64_t last) noexcept;

// The multiples of three n with first <= n <= last and n > 0, in ascending
// order, each written in decimal and followed by "; ". Empty when there are
// none. The text is allocated once at its exact length and written in one
// linear pass; std::bad_alloc escapes when it cannot be allocated.
std::string MultiplesOfThreeText(std::int64_t first, std::int64_t last);

// The same text, produced on demand: any byte range of it is written in
// time proportional to its length. The entry holding a given offset is found
// in closed form, digit count by digit count.
class MultiplesOfThreeGenerator final : public runtime::GeneratedText {
public:
    MultiplesOfThreeGenerator(std::int64_t first, std::int64_t last) noexcept;

    std::uint64_t Size() const noexcept override { return size_; }
    void Write(std::uint64_t from, std::size_t length, char* out) const noexcept override;
    bool Ascii() const noexcept override { return true; }

private:
    std::uint64_t first_ = 0; // the first multiple, 0 when there is none
    std::uint64_t last_ = 0;
    std::uint64_t size_ = 0;
};

} // namespace search
