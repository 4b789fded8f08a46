// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Kept apart: Xlib's header defines macros (None, Bool, Status) that clash
// with Qt's and xcb's names.

#include "selection/x11/X11DisplayName.h"

#include <X11/Xlib.h>

namespace selection {

std::string X11DisplayName(void* display)
{
    const char* name = display != nullptr ? XDisplayString(static_cast<Display*>(display)) : nullptr;
    return name != nullptr ? name : "";
}

} // namespace selection
