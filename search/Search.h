// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The multiples-of-three search and its module-level state.

#include "runtime/Field.h"
#include "runtime/IntegerArray.h"
#include "runtime/MemoryHeadroom.h"

#include <cstdint>

// State kept from one search to the next. Each search sets these in the
// order of its steps, so one that fails part-way leaves them partly updated.
extern std::int32_t RangeStart;           // lower bound a of the latest search
extern std::int32_t RangeEnd;             // upper bound b
extern std::int32_t RangeSpan;            // b - a
extern runtime::IntegerArray RangeValues; // the sequence a, a + 1, ..., b

namespace search {

// Sets the elements of `values` to first, first + 1, ... (the caller makes
// sure the last fits in 32 bits), faulting its pages in and writing them
// from as many threads as the process may use (PrefaultThreads), each
// taking pieces of a few MiB from a shared count (PrefaultAndWrite).
void FillSequence(runtime::IntegerArray& values, std::int32_t first) noexcept;

} // namespace search

// Empties `result`, reads the bounds a and b from `lower` and `upper`, fills
// RangeValues with a..b and gives `result` every positive multiple of three
// in it, ascending, each followed by "; ": as a MultiplesOfThreeGenerator
// (Field::SetGeneratedText), which a field keeps or makes into bytes.
//
// Throws EConvertError when a bound is not an integer (the lower bound is read
// first), ERangeError when b - a + 1 is negative or too long for the sequence,
// and EOutOfMemory when the sequence, or the text for a field that makes its
// bytes, cannot be allocated. After any failure `result` is empty.
//
// What the sequence and the field need (Field::MemoryToHold) is known before
// either is obtained; when it is more than `headroom` tells the process can
// still get (RequireMemory), the search fails with EOutOfMemory before touching anything, RangeValues as
// it was, instead of the kernel killing the process on the first touch of
// memory it does not have.
void FindMultiplesOfThree(const Field& lower, const Field& upper, Field& result,
                          const runtime::MemoryHeadroomSource& headroom = runtime::SystemMemoryHeadroom);

namespace search {

// What fills the sequence of a search once its memory is had and checked:
// FillSequence at once, or a fill begun there that its owner finishes
// before it reads RangeValues or changes it (the text does not read it, so
// it may be written meanwhile).
class SequenceFiller {
public:
    virtual void Fill(runtime::IntegerArray& values, std::int32_t first) noexcept = 0;

protected:
    ~SequenceFiller() = default;
};

} // namespace search

// The same search with the sequence filled by `filler`; a search that fails
// fails before the filler is called.
void FindMultiplesOfThree(const Field& lower, const Field& upper, Field& result,
                          const runtime::MemoryHeadroomSource& headroom, search::SequenceFiller& filler);
