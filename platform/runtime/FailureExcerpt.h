// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The part of a failure's message that an error box has room for, and how
// the box shows controls that would reorder its line.

#include <cstddef>
#include <string>
#include <string_view>

namespace runtime {

// What the error box shows for a failure's message. A message of at most
// kFailureExcerptLimit characters is shown whole, as FailureDisplayText
// makes it. A longer one (a whole answer pasted into a bound ends up in the
// message, up to 1.93 GB) is shown by its first and last kFailureExcerptKeep
// characters with " … " between, the tail with the final full stop the
// whole message would get. Only the two ends are read, so the cost does not
// grow with the message. Characters are counted as the edits count them
// (utf8::DecodeSequence): a well-formed sequence is one, every other byte
// one of its own, so the cuts fall between them.
inline constexpr std::size_t kFailureExcerptLimit = 400;
inline constexpr std::size_t kFailureExcerptKeep = 150;
std::string FailureDisplayExcerpt(std::string_view message);

// `text` with each bidirectional embedding, override and isolate control
// (U+202A to U+202E, U+2066 to U+2069) written as a backslash and three
// octal digits a byte, as the command line writes control characters: such a
// control in a rejected bound would reorder the rest of the box's line.
std::string WithBidiControlsShown(std::string_view text);

// `text` as a box or a terminal may show it: the characters that would act
// on a terminal or reorder the line -- C0 controls (a newline, a tab, an
// escape), DEL, C1 controls as UTF-8, the bidirectional controls above --
// and bytes that are no part of well-formed UTF-8 are written as a
// backslash and three octal digits a byte ("\012" for a newline), as other
// tools write them in diagnostics. Every other character stays as it is.
// What a rejected bound holds is so quoted alike on the command line and in
// the error box.
std::string WithControlsShown(std::string_view text);

} // namespace runtime
