// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "Memory.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <thread>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

struct PageRange {
    std::uintptr_t first = 0;
    std::uintptr_t last = 0;
    std::size_t Size() const noexcept { return last > first ? last - first : 0; }
};

#if defined(__linux__)
// The whole pages inside [data, data + size).
PageRange WholePages(void* data, std::size_t size) noexcept
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    return {(start + page - 1) & ~(page - 1), (start + size) & ~(page - 1)};
}
#endif

// Buffers below this are faulted in by one thread: starting threads would
// cost more than it saves.
constexpr std::size_t kParallelFrom = std::size_t{64} << 20;
constexpr unsigned kMaxThreads = 4;

} // namespace

void AdviseHugePages(void* data, std::size_t size) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (size < kHugePageSize)
        return;
    const PageRange pages = WholePages(data, size);
    if (pages.Size() > 0)
        madvise(reinterpret_cast<void*>(pages.first), pages.Size(), MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void PrefaultPages(void* data, std::size_t size) noexcept
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const PageRange pages = WholePages(data, size);
    if (pages.Size() == 0)
        return;
    const auto populate = [](std::uintptr_t first, std::uintptr_t last) noexcept {
        madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    };
    const unsigned threads =
        pages.Size() < kParallelFrom ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    // Parts on huge-page boundaries, so that no huge page is split.
    const std::size_t part = (pages.Size() / threads + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
    // No allocation of our own here: a thread that cannot be started (no
    // memory, no threads left) leaves its part to this one.
    std::array<std::thread, kMaxThreads - 1> workers;
    std::size_t started = 0;
    std::uintptr_t first = pages.first;
    for (; started + 1 < threads && first + part < pages.last; ++started, first += part) {
        try {
            workers[started] = std::thread(populate, first, first + part);
        } catch (...) {
            break;
        }
    }
    populate(first, pages.last);
    for (std::size_t i = 0; i < started; ++i)
        workers[i].join();
#else
    (void)data;
    (void)size;
#endif
}
