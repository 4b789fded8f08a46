// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "selection/SelectionService.h"

#include "selection/wayland/WaylandSelection.h"
#include "selection/x11/X11Selection.h"
#include "selection/x11/X11SelectionReader.h"

#include <memory>

namespace selection {

namespace {

std::unique_ptr<SelectionOwner> running;
std::unique_ptr<SelectionReader> reader;

} // namespace

void StartOwner()
{
    if (running != nullptr)
        return;
    // Each starts only on its own display system: at most one of them does.
    running = StartX11Owner();
    if (running != nullptr)
        reader = StartX11Reader();
    else
        running = StartWaylandOwner();
}

SelectionOwner* RunningOwner() noexcept
{
    return running.get();
}

SelectionReader* RunningReader() noexcept
{
    // On Wayland the owner reads too: through the offers its devices hold.
    return reader != nullptr ? reader.get() : dynamic_cast<SelectionReader*>(running.get());
}

void StopOwner() noexcept
{
    reader.reset();
    running.reset();
}

} // namespace selection
