// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "lineedit/EditServices.h"

#include "lineedit/EditAccessible.h"
#include "lineedit/atspi/AccessibilityBus.h"
#include "selection/SelectionService.h"

namespace lineedit {

// Installs the accessibility adapter and then starts the selection owner; stopping ends only the
// owner, and leaving the accessibility bus does nothing in a build without D-Bus.
void StartEditServices()
{
    InstallEditAccessible();
    selection::StartOwner();
}

void LeaveAccessibilityAfterClose() noexcept
{
#if MULTIPLES_HAVE_DBUS
    LeaveAccessibilityBus();
#endif
}

void StopEditServices() noexcept
{
    selection::StopOwner();
}

} // namespace lineedit
