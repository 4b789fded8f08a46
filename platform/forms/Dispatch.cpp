// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "forms/Dispatch.h"

#include "forms/BusyCursor.h"
#include "runtime/Boundary.h"

namespace forms {

void Dispatch(const std::function<void()>& handler) noexcept
{
    runtime::Guarded(
        [&] {
            // Released when the handler ends, whichever way: before the
            // error box, which is to have the normal cursor.
            const BusyCursor busy;
            handler();
        },
        runtime::ShowFailure::Now);
}

} // namespace forms
