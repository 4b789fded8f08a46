// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "lineedit/EditServices.h"

#include "lineedit/EditAccessible.h"
#include "selection/wayland/WaylandSelection.h"
#include "selection/x11/X11Selection.h"

namespace lineedit {

void StartEditServices()
{
    InstallEditAccessible();
    X11Selection::Start();
    WaylandSelection::Start();
}

bool EditsOfferClipboard()
{
    const X11Selection* x11 = X11Selection::Instance();
    const WaylandSelection* wayland = WaylandSelection::Instance();
    return (x11 != nullptr && x11->OffersClipboard()) || (wayland != nullptr && wayland->OffersClipboard());
}

bool EditsServe()
{
    const X11Selection* x11 = X11Selection::Instance();
    const WaylandSelection* wayland = WaylandSelection::Instance();
    return EditsOfferClipboard() || (x11 != nullptr && x11->Serving()) || (wayland != nullptr && wayland->Serving());
}

void ServeEditsAfterClose() noexcept
{
    X11Selection::ServeOn();
    WaylandSelection::ServeOn();
}

void StopEditServices() noexcept
{
    X11Selection::Stop();
    WaylandSelection::Stop();
}

// Without the libraries an owner needs, there is none: the edits use Qt's
// clipboard.

} // namespace lineedit
