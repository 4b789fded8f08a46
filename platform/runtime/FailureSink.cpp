// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/FailureSink.h"

#include "runtime/Failures.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <utility>

namespace runtime {

namespace {

// The sink is read from any thread: a shared pointer copied under the lock
// (which allocates nothing) keeps the one in use alive while it is called.
std::mutex& SinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const FailureSink>& InstalledSink()
{
    static std::shared_ptr<const FailureSink> sink;
    return sink;
}

std::shared_ptr<const FailureSink> CurrentSink() noexcept
{
    const std::lock_guard lock(SinkMutex());
    return InstalledSink();
}

// A report of "Out of memory." is on its way to the event loop.
std::atomic<bool> outOfMemoryPending{false};

// Built before memory runs out: reporting it allocates nothing.
const std::exception_ptr& OutOfMemoryFailure()
{
    static const std::exception_ptr failure = std::make_exception_ptr(EOutOfMemory());
    return failure;
}

void ShowOutOfMemory() noexcept
{
    outOfMemoryPending = false;
    ReportFailure(OutOfMemoryFailure());
}

// Made at start-up, so that the first report needs no memory for it.
[[maybe_unused]] const bool outOfMemoryReady = (OutOfMemoryFailure(), true);

} // namespace

FailureSink SetFailureSink(FailureSink sink)
{
    std::shared_ptr<const FailureSink> fresh;
    if (sink.Show || sink.Post)
        fresh = std::make_shared<const FailureSink>(std::move(sink));
    std::shared_ptr<const FailureSink> before;
    {
        const std::lock_guard lock(SinkMutex());
        before = std::exchange(InstalledSink(), std::move(fresh));
    }
    return before != nullptr ? *before : FailureSink{};
}

void ReportFailure(std::exception_ptr failure) noexcept
{
    const std::shared_ptr<const FailureSink> sink = CurrentSink();
    if (sink != nullptr && sink->Show)
        sink->Show(std::move(failure));
    else
        WriteToStandardError("a failure occurred with no failure display to show it");
}

void ReportFailureLater(std::exception_ptr failure) noexcept
{
    const std::shared_ptr<const FailureSink> sink = CurrentSink();
    try {
        if (sink != nullptr && sink->Post && sink->Post([failure] { ReportFailure(failure); }))
            return;
    } catch (...) {
    }
    WriteToStandardError("a failure occurred with no failure display to show it");
}

void ReportOutOfMemoryLater() noexcept
{
    if (outOfMemoryPending.exchange(true))
        return;
    const std::shared_ptr<const FailureSink> sink = CurrentSink();
    try {
        // A plain function: the call holds no state to allocate for.
        if (sink != nullptr && sink->Post && sink->Post(&ShowOutOfMemory))
            return;
    } catch (...) {
    }
    outOfMemoryPending = false;
    WriteToStandardError("Out of memory.");
}

void ReportCaughtLater() noexcept
{
    std::exception_ptr failure = std::current_exception();
    if (SortFailure(failure).OutOfMemory)
        ReportOutOfMemoryLater();
    else
        ReportFailureLater(std::move(failure));
}

void ReportCaught() noexcept
{
    const std::exception_ptr failure = std::current_exception();
    ReportFailure(SortFailure(failure).OutOfMemory ? OutOfMemoryFailure() : failure);
}

void WriteToStandardError(std::string_view text) noexcept
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace runtime
