// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The edits' own reader of another program's X11 clipboard and primary
// selection, beside the owner (X11Selection.h): on a connection and a
// thread of its own, so that an owner that never answers, or answers a byte
// at a time, never holds up the window.
//
// Each read asks for UTF8_STRING (STRING, ISO 8859-1, when that is
// refused) into a property of a window of its own, follows an incremental
// transfer (INCR) step by step, and hands the text over when it has come
// whole. What the other program sends is data: a property of a format
// other than 8 bits ends the read without text, the memory for each step is
// had before it is taken, and a read the other program takes no step of
// for SelectionReader::kStalledSeconds is given up. The field keeps the
// first line of a text: the read ends at the first line break. At most
// kMostReads run at once; a newer one ends the oldest.
//
// Built only with libxcb and Xlib.

#include "selection/SelectionReader.h"

#include <memory>

namespace selection {

inline constexpr std::size_t kMostReads = 4;

// The X11 reader, started when the program runs on X11 and the owner could
// be built in; else null.
std::unique_ptr<SelectionReader> StartX11Reader();

} // namespace selection
