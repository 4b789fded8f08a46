// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The edits' own side of the Wayland clipboard and primary selection.
//
// Qt's Wayland clipboard writes the whole copy into each reader's pipe with
// one blocking write from the GUI thread, from a byte array of the whole
// text: a reader that stalls freezes the window, and every read costs a copy
// of the text. Here the selection is offered on Qt's own connection to the
// compositor, but on an event queue of its own that a thread of its own
// dispatches: it answers each reader from the text's pieces in chunks, as the
// reader's pipe takes them (WaylandTransfers), whatever the window is doing.
//
// Built only with libwayland-client and Qt's platform headers.

#include "selection/SelectionOwner.h"

#include <memory>

namespace selection {

// The Wayland owner, started when the program runs on Wayland, the owner
// could be built in and the compositor offers wl_data_device_manager (and
// zwp_primary_selection_device_manager_v1 for the primary selection, which
// is served only then); else null.
std::unique_ptr<SelectionOwner> StartWaylandOwner();

} // namespace selection
