// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Reading UTF-8 one character at a time.

#include <cstddef>

// The length of the well-formed UTF-8 sequence at the start of `bytes`
// (`count` of them there, at least 1), or 1 when it does not start with one:
// a byte that is no part of a well-formed sequence (overlong forms,
// surrogates and values beyond U+10FFFF included) stands for itself. The
// sequence's code point goes to `code`, U+FFFD for such a byte.
std::size_t DecodeUtf8(const unsigned char* bytes, std::size_t count, char32_t& code) noexcept;
