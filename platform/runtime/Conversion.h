// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Reading signed 32-bit integers from text.

#include "runtime/Field.h"

#include <cstdint>
#include <string_view>

namespace runtime {

// Reads a whole text as an integer: leading blanks (character 32 only), at
// most one sign, then a decimal number or a hexadecimal one with the prefix
// "$", "x", "X", "0x" or "0X", running to the end of the text. Hexadecimal
// values are 32-bit patterns read as signed. Throws EConvertError with the
// message "'<text>' is not a valid integer value" for any other text, or
// EOutOfMemory when that message would not fit in memory (RequireMemory).
std::int32_t IntegerFromText(std::string_view text);

// The same for the text a field holds, read where it lies (Field::ReadText),
// not copied: a rejected text of any size costs one copy, in the message.
std::int32_t IntegerFromField(const Field& field);

} // namespace runtime
