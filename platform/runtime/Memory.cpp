// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/Memory.h"

#include "runtime/Cpus.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <latch>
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

// Each thread takes at least this much, and threads are started only for
// buffers of eight such parts (64 MiB): below 16 MiB starting them and their
// contention for the page tables cost more than they save, and up to 64 MiB
// they save little (BM_FillThreads, bench/README.md), while each one holds
// a stack of address space that a process under an address-space limit may
// need for the buffer itself.
constexpr std::size_t kPartFrom = std::size_t{8} << 20;
constexpr std::size_t kParallelFrom = 8 * kPartFrom;
constexpr unsigned kMaxThreads = 256;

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

namespace {

class NoWriting final : public PartWriter {
public:
    void Write(std::size_t, std::size_t) const noexcept override {}
};

} // namespace

void PrefaultPages(void* data, std::size_t size) noexcept
{
    PrefaultAndWrite(data, size, NoWriting());
}

unsigned PrefaultThreads(std::size_t size) noexcept
{
    if (size < kParallelFrom)
        return 1;
    return static_cast<unsigned>(std::min<std::size_t>({UsableCpus(), size / kPartFrom, kMaxThreads}));
}

void PrefaultAndWrite(void* data, std::size_t size, const PartWriter& writer) noexcept
{
    PrefaultAndWrite(data, size, writer, PrefaultThreads(size));
}

void PrefaultAndWrite(void* data, std::size_t size, const PartWriter& writer, unsigned threads) noexcept
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    const PageRange pages = WholePages(data, size);
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    if (pages.Size() == 0) {
        writer.Write(0, size);
        return;
    }
    threads = std::clamp(threads, 1u, kMaxThreads);
    // Parts on huge-page boundaries, so that no huge page is split.
    const std::size_t part = (pages.Size() / threads + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
    // Part k covers the pages [first(k), first(k + 1)) and the bytes from the
    // first page on (the first part also those before it, the last also those
    // after its last page).
    const auto first = [&](std::size_t k) { return std::min(pages.first + k * part, pages.last); };
    const auto run = [&](std::size_t k, bool last) noexcept {
        const std::uintptr_t from = first(k);
        const std::uintptr_t to = last ? pages.last : first(k + 1);
        if (to > from)
            madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
        writer.Write(k == 0 ? 0 : from - start, last ? size : to - start);
    };
    // No allocation of our own here: a thread that cannot be started (no
    // memory, no threads left) leaves its part to this one.
    std::array<std::thread, kMaxThreads - 1> workers;
    std::latch started(threads);
    std::size_t count = 0;
    for (; count + 1 < threads && first(count + 1) < pages.last; ++count) {
        try {
            workers[count] = std::thread([&run, &started, count] {
                started.arrive_and_wait();
                run(count, false);
            });
        } catch (...) {
            break;
        }
    }
    // All started: the workers go on, and this thread takes the rest.
    started.count_down(static_cast<std::ptrdiff_t>(threads - count));
    run(count, true);
    for (std::size_t i = 0; i < count; ++i)
        workers[i].join();
#else
    writer.Write(0, size);
    (void)data;
    (void)threads;
#endif
}
