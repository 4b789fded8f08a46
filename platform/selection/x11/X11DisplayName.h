// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once

#include <string>

namespace selection {

// The name of the display an Xlib connection (a Display*) was opened on, as
// "-display" or $DISPLAY gave it; empty when unknown.
std::string X11DisplayName(void* display);

} // namespace selection
