// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The answer text of a search: every multiple of three in a range of
// positive integers, ascending, each followed by "; ".

#include <cstdint>
#include <string>

// Exact length in bytes of MultiplesOfThreeText(first, last).
std::uint64_t MultiplesOfThreeTextLength(std::int64_t first, std::int64_t last) noexcept;

// The multiples of three n with first <= n <= last and n > 0, in ascending
// order, each written in decimal and followed by "; ". Empty when there are
// none. The text is allocated once at its exact length and written in one
// linear pass; std::bad_alloc escapes when it cannot be allocated.
std::string MultiplesOfThreeText(std::int64_t first, std::int64_t last);
