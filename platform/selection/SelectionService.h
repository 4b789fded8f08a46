// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The one selection owner of the process: started for the display system
// the program runs on (X11 or Wayland) where that owner was built in, found
// by whoever offers or takes a selection, and stopped at exit. Called from
// the GUI thread only.

#include "selection/SelectionOwner.h"
#include "selection/SelectionReader.h"

namespace selection {

// Starts the owner, once, after the Qt application is made and before the
// owner's thread may report failures (the failure sink is installed). No
// owner runs when the program runs elsewhere, when it was built without
// that owner, or when the display server lacks what it needs.
void StartOwner();

// The owner that runs, else null.
SelectionOwner* RunningOwner() noexcept;
// The reader of other programs' selections that runs beside the owner, else
// null (the edits read through Qt's clipboard).
SelectionReader* RunningReader() noexcept;

// At exit, before the failure sink goes: stops the reader and the owner;
// what it offered is no longer served.
void StopOwner() noexcept;

} // namespace selection
