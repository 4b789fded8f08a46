// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The one place failures go that no caller can take: those leaving an event
// handler, a callback of a library (which must not be left by an exception)
// or a worker thread. The program installs a sink that shows them; until
// then, and after, they are written to standard error.

#include <exception>
#include <functional>
#include <memory>
#include <string_view>

namespace runtime {

struct FailureSink {
    // Shows a failure now. Called on the thread that runs the event loop,
    // from no library's callback. Must not throw.
    std::function<void(std::exception_ptr failure)> Show;
    // Has `call` run on the event loop's thread once the loop comes round.
    // Called from any thread. Must not throw; false when it could not.
    std::function<bool(std::function<void()> call)> Post;
};

// Installs the sink, or none with an empty one; returns the one before.
// The installed sink's functions may be called from any thread until the
// sink is replaced: install it before the threads start, and replace it
// only after they have ended.
FailureSink SetFailureSink(FailureSink sink);

// Shows `failure` now (see FailureSink::Show).
void ReportFailure(std::exception_ptr failure) noexcept;

// Shows `failure` from the event loop, from any thread or callback.
void ReportFailureLater(std::exception_ptr failure) noexcept;

// Shows "Out of memory." from the event loop, from any thread or callback,
// and allocates nothing more when memory is gone. Several reports before the
// event loop comes round (a reader asking twice) show one box.
void ReportOutOfMemoryLater() noexcept;

// Called in a catch block only: reports the failure being handled from the
// event loop, a failed allocation (std::bad_alloc, EOutOfMemory) as
// "Out of memory." (ReportOutOfMemoryLater), anything else as it is.
void ReportCaughtLater() noexcept;

// Called in a catch block only: shows the failure being handled now (see
// FailureSink::Show), a failed allocation as "Out of memory." without
// allocating for it.
void ReportCaught() noexcept;

// Writes `text` and a line break to standard error at once: where failures
// go that nothing can show.
void WriteToStandardError(std::string_view text) noexcept;

} // namespace runtime
