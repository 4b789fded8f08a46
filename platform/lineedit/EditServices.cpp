// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "lineedit/EditServices.h"

#include "lineedit/EditAccessible.h"
#include "selection/SelectionService.h"

void StartEditServices()
{
    InstallEditAccessible();
    selection::StartOwner();
}

void StopEditServices() noexcept
{
    selection::StopOwner();
}
