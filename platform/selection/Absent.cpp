// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Where an owner is not built, it is never started and never found.

#include "selection/wayland/WaylandSelection.h"
#include "selection/x11/X11Selection.h"

#if !MULTIPLES_HAVE_X11
void X11Selection::Start() {}
X11Selection* X11Selection::Instance() noexcept
{
    return nullptr;
}
void X11Selection::ServeOn() noexcept {}
void X11Selection::Stop() noexcept {}
#endif

#if !MULTIPLES_HAVE_WAYLAND
void WaylandSelection::Start() {}
WaylandSelection* WaylandSelection::Instance() noexcept
{
    return nullptr;
}
void WaylandSelection::ServeOn() noexcept {}
void WaylandSelection::Stop() noexcept {}
#endif
