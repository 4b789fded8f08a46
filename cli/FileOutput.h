// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Writing a generated text into a regular file.

#include "cli/OutputSink.h"
#include "runtime/GeneratedText.h"
#include "runtime/Memory.h"

#include <cstddef>
#include <string_view>

// Writes `text` and then `suffix` into `sink`, a regular file, in chunks of
// `chunk` bytes (the suffix with the last), as WriteGenerated describes:
// each chunk is made and written by the same thread, while it is still in
// that core's cache. `spare` as WriteGenerated takes it. Returns 0 or the
// errno of the write that failed; no chunk is made after it. Throws
// std::bad_alloc, before anything is written, when no buffer can be had.
int WriteInTurns(Sink& sink, const runtime::GeneratedText& text, std::string_view suffix, std::size_t chunk,
                 runtime::PieceWork* spare);
