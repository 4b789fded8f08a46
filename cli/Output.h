// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Writing to standard output and error: whole texts, and generated texts in
// chunks made ahead of the writes.

#include "GeneratedText.h"

#include <string_view>

// Writes the whole text to fd, retrying short and interrupted writes, and
// waiting for a non-blocking one (a pipe some programs hand over) to take
// more. Returns 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view text);

// Writes the generated text and then `suffix` (a few bytes) to fd as
// WriteAll would write their bytes; the suffix goes with the text's last
// chunk, in the same write, so that a reader that stops at the end of the
// text has had it. The
// bytes are made in chunks of a few MiB by up to four threads, ahead of the
// writes and in a fixed set of buffers, so that the text is never held
// whole. Returns 0, or the errno of the write that failed; no chunk is made
// after a failed write.
int WriteGenerated(int fd, const GeneratedText& text, std::string_view suffix);
