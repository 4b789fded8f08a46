// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/Memory.h"

#include "runtime/Cpus.h"
#include "runtime/Crew.h"
#include "runtime/WaitWord.h"

#include <algorithm>
#include <array>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace runtime {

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
constexpr unsigned kMaxThreads = Crew::kMaxMembers + 1;
// The fill is handed out in pieces of this size (huge pages, so that none is
// split): small enough that the threads end together, large enough that
// taking one costs nothing beside filling it.
constexpr std::size_t kFillPiece = std::size_t{8} << 20;
// A page release's pieces: each one a TLB flush on the process's cores.
constexpr std::size_t kReleasePiece = std::size_t{32} << 20;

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

namespace {

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
// One fill shared among threads: pieces of the whole pages handed out in
// order from a count.
struct SharedFill {
    PageRange pages;
    std::uintptr_t start = 0;
    std::size_t size = 0;
    std::size_t pieces = 0;
    const PartWriter* writer = nullptr;
    std::atomic<std::size_t> next{0};
    // 0 until every thread is started; then 1.
    std::atomic<std::uint32_t> go{0};

    void Take() noexcept
    {
        for (;;) {
            const std::size_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= pieces)
                return;
            const std::uintptr_t from = pages.first + k * kFillPiece;
            const bool last = k + 1 == pieces;
            const std::uintptr_t to = last ? pages.last : from + kFillPiece;
            madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
            writer->Write(k == 0 ? 0 : from - start, last ? size : to - start);
        }
    }

    static void Member(void* context, unsigned) noexcept
    {
        auto* const fill = static_cast<SharedFill*>(context);
        while (fill->go.load(std::memory_order_acquire) == 0)
            WaitWhileEqual(fill->go, 0);
        fill->Take();
    }
};
#endif

} // namespace

void PrefaultAndWrite(void* data, std::size_t size, const PartWriter& writer, unsigned threads) noexcept
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    SharedFill fill;
    fill.pages = WholePages(data, size);
    if (fill.pages.Size() == 0) {
        writer.Write(0, size);
        return;
    }
    fill.start = reinterpret_cast<std::uintptr_t>(data);
    fill.size = size;
    fill.writer = &writer;
    fill.pieces = (fill.pages.Size() + kFillPiece - 1) / kFillPiece;
    threads = static_cast<unsigned>(std::min<std::size_t>(std::clamp(threads, 1u, kMaxThreads), fill.pieces));
    // A thread that cannot be started (no memory, no threads left) leaves
    // its pieces to the others.
    Crew crew;
    if (threads > 1)
        crew.Start(threads - 1, &SharedFill::Member, &fill);
    fill.go.store(1, std::memory_order_release);
    WakeAll(fill.go);
    fill.Take();
    crew.Join();
#else
    writer.Write(0, size);
    (void)data;
    (void)threads;
#endif
}

PageRelease::PageRelease(void* data, std::size_t size) noexcept
{
#if defined(__linux__)
    const PageRange pages = WholePages(data, size);
    first_ = reinterpret_cast<char*>(pages.first);
    size_ = pages.Size();
    pieces_ = (size_ + kReleasePiece - 1) / kReleasePiece;
#else
    (void)data;
    (void)size;
#endif
}

bool PageRelease::DoPiece() noexcept
{
    if (next_.load(std::memory_order_relaxed) >= pieces_)
        return false;
    const std::size_t k = next_.fetch_add(1, std::memory_order_relaxed);
    if (k >= pieces_)
        return false;
#if defined(__linux__)
    const std::size_t from = k * kReleasePiece;
    madvise(first_ + from, std::min(kReleasePiece, size_ - from), MADV_DONTNEED);
#endif
    return true;
}

} // namespace runtime
