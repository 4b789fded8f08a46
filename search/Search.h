#pragma once
// The multiples-of-three search and its module-level state.

#include "Field.h"
#include "IntegerArray.h"

#include <cstdint>

// State kept from one search to the next. Each search sets these in the
// order of its steps, so one that fails part-way leaves them partly updated.
extern std::int32_t RangeStart;   // lower bound a of the latest search
extern std::int32_t RangeEnd;     // upper bound b
extern std::int32_t RangeSpan;    // b - a
extern IntegerArray RangeValues;  // the sequence a, a + 1, ..., b

// Empties `result`, reads the bounds a and b from `lower` and `upper`, fills
// RangeValues with a..b and writes every positive multiple of three in it
// into `result`, ascending, each followed by "; ".
//
// Throws EConvertError when a bound is not an integer (the lower bound is read
// first), ERangeError when b - a + 1 is negative or too long for the sequence,
// and EOutOfMemory when the sequence or the text cannot be allocated. After
// any failure `result` is empty.
void FindMultiplesOfThree(const Field& lower, const Field& upper, Field& result);
