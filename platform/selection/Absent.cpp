// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Where an owner is not built, it never starts.

#include "selection/wayland/WaylandSelection.h"
#include "selection/x11/X11Selection.h"
#include "selection/x11/X11SelectionReader.h"

namespace selection {

#if !MULTIPLES_HAVE_X11
std::unique_ptr<SelectionOwner> StartX11Owner()
{
    return nullptr;
}
std::unique_ptr<SelectionReader> StartX11Reader()
{
    return nullptr;
}
#endif

#if !MULTIPLES_HAVE_WAYLAND
std::unique_ptr<SelectionOwner> StartWaylandOwner()
{
    return nullptr;
}
#endif

} // namespace selection
