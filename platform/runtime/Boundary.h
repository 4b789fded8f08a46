// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The boundary between the program's code and a caller no failure may leave
// through: a call a window library, an accessibility bridge, a protocol
// library or a thread's start makes into the program runs inside Guarded,
// so that nothing unwinds past it into code that is not ours.

#include "runtime/FailureSink.h"

#include <utility>

namespace runtime {

// When a failure stopped at the boundary is shown.
enum class ShowFailure {
    // From the event loop, once it comes round (ReportCaughtLater): from
    // any thread and any callback; reports of "Out of memory." before then
    // show one box.
    Later,
    // At once, on the event loop's thread, before Guarded returns
    // (ReportCaught): for a handler the person waits on, whose box is to be
    // up before the next input is taken.
    Now,
};

// Runs `call()`. A failure leaving it stops here and is reported to the
// failure sink; the result says whether `call` returned (true) or failed.
template <class Call>
bool Guarded(Call&& call, ShowFailure when = ShowFailure::Later) noexcept
{
    try {
        std::forward<Call>(call)();
        return true;
    } catch (...) {
        if (when == ShowFailure::Now)
            ReportCaught();
        else
            ReportCaughtLater();
    }
    return false;
}

} // namespace runtime
