// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <string>

namespace runtime {

// ISO 8859-1 text as UTF-8: each byte from 0x80 on becomes two. The memory
// for the result is checked first (RequireMemory); EOutOfMemory escapes
// when it cannot be had.
std::string Utf8OfLatin1(const std::string& latin1);

} // namespace runtime
