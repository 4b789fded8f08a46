// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Running event handlers so that no failure crosses Qt's event loop.

#include <functional>

namespace forms {

// Runs an event handler with the busy cursor over the program's windows. Any
// failure leaving it is caught here and reported (ReportFailure: the
// application's failure display), with the cursor back to normal.
void Dispatch(const std::function<void()>& handler) noexcept;

} // namespace forms
