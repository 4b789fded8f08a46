// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "selection/wayland/WaylandReadGate.h"

#include <dlfcn.h>

#include <wayland-client.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace selection::readgate {

namespace {

using PrepareReadQueue = int (*)(wl_display*, wl_event_queue*);

// The state is never destroyed: Qt's threads may still prepare while the
// program's statics go at its exit.
struct Gate {
    std::mutex Mutex;
    std::condition_variable Open;
    // A worker runs, and whether it is prepared to read.
    bool Active = false;
    bool Prepared = false;
};

Gate& TheGate()
{
    static Gate* const gate = new Gate;
    return *gate;
}

thread_local bool t_worker = false;

PrepareReadQueue Libwayland()
{
    static const PrepareReadQueue real = [] {
        auto* found = reinterpret_cast<PrepareReadQueue>(dlsym(RTLD_NEXT, "wl_display_prepare_read_queue"));
        if (found == nullptr) {
            std::fputs("multiples: libwayland-client has no wl_display_prepare_read_queue\n", stderr);
            std::abort();
        }
        return found;
    }();
    return real;
}

void Set(bool active, bool prepared)
{
    Gate& gate = TheGate();
    {
        const std::lock_guard lock(gate.Mutex);
        gate.Active = active;
        gate.Prepared = prepared;
    }
    gate.Open.notify_all();
}

} // namespace

void Begin() noexcept
{
    t_worker = true;
    Set(true, false);
}

void Prepared() noexcept
{
    Set(true, true);
}

void Reading() noexcept
{
    // Others wait from now: nothing to wake.
    Gate& gate = TheGate();
    const std::lock_guard lock(gate.Mutex);
    gate.Prepared = false;
}

void End() noexcept
{
    t_worker = false;
    Set(false, false);
}

} // namespace selection::readgate

// In front of libwayland's (the program's definition is found first), for
// every caller: Qt's, libwayland's own wl_display_prepare_read and
// wl_display_dispatch_queue, the worker's.
extern "C" int wl_display_prepare_read_queue(wl_display* display, wl_event_queue* queue)
{
    using namespace selection::readgate;
    const PrepareReadQueue real = Libwayland();
    if (t_worker)
        return real(display, queue);
    Gate& gate = TheGate();
    std::unique_lock lock(gate.Mutex);
    gate.Open.wait(lock, [&] { return !gate.Active || gate.Prepared; });
    // Still under the lock: the worker cannot read before this prepare
    // counts, so this thread never reads alone between two of its rounds.
    return real(display, queue);
}
