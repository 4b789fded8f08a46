// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The edits' own side of the X11 clipboard and primary selection.
//
// Qt's clipboard needs the whole copy as one byte array when another program
// asks for it, and sends it in increments as large as the X server allows
// (16 MB) from the GUI thread. For texts of a gigabyte and more that holds a
// second copy of the text and makes a paste elsewhere take half as long again
// as it must. Here a thread of its own, on a connection to the X server of its
// own, owns the selection and answers the requests from the text's pieces in
// moderate increments (X11TransferTable), with no copy of the text, whatever
// the window is doing.
//
// Built only with libxcb and Xlib.

#include "selection/SelectionOwner.h"

#include <memory>

namespace selection {

// The X11 owner, started when the program runs on X11 and the owner could
// be built in; else null. From then on it watches the application's input
// events (a copy claims at the time of the event that asked for it).
std::unique_ptr<SelectionOwner> StartX11Owner();

} // namespace selection
