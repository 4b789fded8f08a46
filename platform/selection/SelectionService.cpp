// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "selection/SelectionService.h"

#include "selection/wayland/WaylandSelection.h"
#include "selection/x11/X11Selection.h"

#include <memory>

namespace selection {

namespace {

std::unique_ptr<SelectionOwner> running;

} // namespace

void StartOwner()
{
    if (running != nullptr)
        return;
    // Each starts only on its own display system: at most one of them does.
    running = StartX11Owner();
    if (running == nullptr)
        running = StartWaylandOwner();
}

SelectionOwner* RunningOwner() noexcept
{
    return running.get();
}

void StopOwner() noexcept
{
    running.reset();
}

} // namespace selection
