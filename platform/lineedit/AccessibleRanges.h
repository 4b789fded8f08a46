// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The ranges of the edit's text that assistive technology asks for by an
// offset and a kind (a character, a word, the line), in byte offsets of the
// text, whichever way the caller counts its offsets. Each costs time in the
// size of its answer, never in the length of the text: the line is the whole
// text, and comes as a window of a reply's size around the offset.

#include "text/EditText.h"

#include <cstddef>
#include <optional>

namespace lineedit {

// A reply carries at most this many bytes of text.
inline constexpr std::size_t kMostReplyBytes = std::size_t{1} << 20;

enum class RangeKind { Char, Word, Line };

using text::ByteRange;

// The range of `kind` that holds boundary `at`, the one before it and the
// one after it; none where there is none (at the ends).
std::optional<ByteRange> RangeAt(const text::EditText& text, std::size_t at, RangeKind kind);
std::optional<ByteRange> RangeBefore(const text::EditText& text, std::size_t at, RangeKind kind);
std::optional<ByteRange> RangeAfter(const text::EditText& text, std::size_t at, RangeKind kind);

// Bytes [from, to) of a range asked for, cut to a reply's size at a
// boundary.
std::size_t ReplyEnd(const text::EditText& text, std::size_t from, std::size_t to);

} // namespace lineedit
