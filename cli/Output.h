// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Writing to standard output and error: whole texts, and generated texts in
// chunks made ahead of the writes.

#include "runtime/GeneratedText.h"
#include "runtime/Memory.h"

#include <string_view>

// Writes the whole text to fd, retrying short and interrupted writes, and
// waiting for a non-blocking one (a pipe some programs hand over) to take
// more. Returns 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view text);

// Writes the generated text and then `suffix` (at most 64 bytes) to fd as
// WriteAll would write their bytes; the suffix goes with the text's last
// chunk, in the same write, so that a reader that stops at the end of the
// text has had it. Texts up to 64 KiB go in one write from a buffer of
// their size.
//
// Longer ones are made in chunks the size of a core's L2 cache (2 MiB into
// a pipe) by as many makers as the process may use (UsableCpus; the calling
// thread alone for a few chunks), each into three buffers of its own, so
// that the text is never held whole and a buffer stays in its maker's cache. Whoever finishes a
// chunk writes every chunk that is ready, in order, unless another maker is
// writing; that one looks again before it goes back to making. Nobody waits
// for a chunk to be written but a maker whose buffers are all still
// full. A pipe is enlarged (within /proc/sys/fs/pipe-max-size) and handed
// the chunks' pages with vmsplice instead of a copy; a buffer spliced is
// dropped from the process (MADV_DONTNEED) before its maker fills it again,
// so that the next chunk made in it goes to fresh pages and no page the
// pipe may still hold is written again. Chunks for a pipe are stored past
// the caches (non-temporal stores) where the process may use four CPUs or
// more, so that the reader copies them from memory instead of from another
// core's cache. Into a regular file two
// makers take turns: each writes the chunk it has just made, from its own
// cache, while the other makes the next. Terminals, sockets and devices
// get plain writes.
//
// `spare`, where given, is done piece by piece by makers that wait for a
// buffer (DoPiece) or have no chunk left to make (AwaitPiece), and into a
// file by a thread of its own; all of it before this returns, for texts
// longer than 64 KiB (shorter ones leave it alone).
//
// Returns 0, or the errno of the write that failed; no chunk is made after
// a failed write. Throws std::bad_alloc, before anything is written, when
// the buffers cannot be had; threads that cannot be started leave their
// share to the others, or to the calling thread.
int WriteGenerated(int fd, const runtime::GeneratedText& text, std::string_view suffix,
                   runtime::PieceWork* spare = nullptr);
