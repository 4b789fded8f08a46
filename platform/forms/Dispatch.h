// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Running a person's command (a button's click) inside the boundary.

#include <functional>

namespace forms {

// Runs an event handler with the busy cursor over the program's windows,
// inside the boundary (Guarded): a failure leaving it is shown at once
// (ShowFailure::Now: the application's failure display), with the cursor
// back to normal.
void Dispatch(const std::function<void()>& handler) noexcept;

} // namespace forms
