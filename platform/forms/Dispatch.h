// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Running event handlers so that no failure crosses Qt's event loop.

#include <exception>
#include <functional>

// Shows a failure that left an event handler. It must not throw.
using FailureHandler = std::function<void(std::exception_ptr failure)>;

// Installs where Dispatch hands the failures of handlers (the application
// installs its failure display), or none with an empty handler. Returns the
// handler that was installed before.
FailureHandler SetFailureHandler(FailureHandler handler);

// Runs an event handler with the busy cursor over the program's windows. Any
// failure leaving it is caught here and handed to the installed failure
// handler, with the cursor back to normal; with none installed it is written
// to standard error.
void Dispatch(const std::function<void()>& handler) noexcept;
