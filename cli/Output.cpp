// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "cli/Output.h"

#include "runtime/Cpus.h"
#include "runtime/Memory.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

int WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        // Stay below the kernel's limit of about 2 GiB a call.
        const ssize_t n = write(fd, text.data(), std::min<std::size_t>(text.size(), std::size_t{1} << 30));
        if (n >= 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd ready{fd, POLLOUT, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR)
                return errno;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

namespace {

// A buffer is 1 MiB, the size of a core's L2 cache: a chunk is made and
// written while it is still in the cache. Into a pipe a buffer is one huge
// page (2 MiB): dropping a part of a huge page splits it, which costs far
// more than the cache saves. A chunk holds the text's bytes up to
// kSuffixRoom short of its buffer, so that the last one has room for the
// suffix.
constexpr std::size_t kSlot = std::size_t{1} << 20;
constexpr std::size_t kSpliceSlot = kHugePageSize;
constexpr std::size_t kSuffixRoom = 64;
// Makers are started from two such shares on: a maker pays for itself from
// a few chunks on (bench/README.md).
constexpr std::uint64_t kChunksPerMaker = 4;
// Two buffers a maker: 32 MiB at most, whatever the machine. A pipe's
// reader takes the bytes slower than a few makers make them.
constexpr unsigned kMaxMakers = 16;
constexpr unsigned kMaxSpliceMakers = 8;
// Texts up to this size are written at once, as a whole.
constexpr std::uint64_t kSmallText = std::uint64_t{64} << 10;
// What a pipe is enlarged to, where the system allows.
constexpr int kPipeSize = 1 << 20;

// A buffer a maker fills and the writer empties, in turn. Chunk k goes into
// slot k % count; the slot says which chunk it is free for and which one it
// holds, so that a maker that took a later chunk for the same slot never
// fills it before the earlier one is made and written.
struct Slot {
    static constexpr std::uint64_t kNone = ~std::uint64_t{0};
    char* data = nullptr;
    std::size_t length = 0;
    std::atomic<std::uint64_t> freeFor{0};
    std::atomic<std::uint64_t> holds{kNone};
};

// Waits until `turn` is `k`.
void AwaitTurn(const std::atomic<std::uint64_t>& turn, std::uint64_t k) noexcept
{
    for (std::uint64_t now = turn.load(std::memory_order_acquire); now != k;
         now = turn.load(std::memory_order_acquire))
        turn.wait(now, std::memory_order_acquire);
}

void GiveTurn(std::atomic<std::uint64_t>& turn, std::uint64_t k) noexcept
{
    turn.store(k, std::memory_order_release);
    turn.notify_all();
}

// The buffers: one mapping, on huge pages where the kernel has them.
class SlotMemory {
public:
    SlotMemory(std::size_t count, std::size_t slot) : slot_(slot), bytes_(count * slot)
    {
        // Over-mapped by a huge page, to start on a huge-page boundary;
        // where that much address space is not left, the bare size.
        std::size_t span = bytes_ + kHugePageSize;
        void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) {
            span = bytes_;
            raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        }
        if (raw == MAP_FAILED)
            throw std::bad_alloc();
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        // The bare size is used where it lies; the larger one trimmed to
        // the aligned part.
        const auto aligned =
            span == bytes_ ? start : (start + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
        if (aligned > start)
            munmap(raw, aligned - start);
        if (start + span > aligned + bytes_)
            munmap(reinterpret_cast<void*>(aligned + bytes_), start + span - (aligned + bytes_));
        data_ = reinterpret_cast<char*>(aligned);
        AdviseHugePages(data_, bytes_);
    }
    ~SlotMemory() { munmap(data_, bytes_); }
    SlotMemory(const SlotMemory&) = delete;
    SlotMemory& operator=(const SlotMemory&) = delete;

    char* Slot(std::size_t i) const noexcept { return data_ + i * slot_; }

private:
    std::size_t slot_;
    std::size_t bytes_;
    char* data_ = nullptr;
};

// Where the chunks go: a pipe takes their pages, anything else their bytes.
class Sink {
public:
    explicit Sink(int fd) : fd_(fd)
    {
        struct stat status {};
        splice_ = fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
        if (splice_)
            Enlarge();
    }

    bool Splices() const noexcept { return splice_; }
    std::size_t SlotSize() const noexcept { return splice_ ? kSpliceSlot : kSlot; }

    // Writes [data, data + length) of a slot; after a splice the slot's
    // pages are dropped, so that the slot may be filled again at once.
    int Write(char* data, std::size_t length)
    {
        if (!splice_)
            return WriteAll(fd_, std::string_view(data, length));
        std::size_t done = 0;
        while (done < length) {
            iovec piece{data + done, length - done};
            const ssize_t n = vmsplice(fd_, &piece, 1, 0);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd ready{fd_, POLLOUT, 0};
                if (poll(&ready, 1, -1) < 0 && errno != EINTR)
                    return Drop(data, errno);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EINVAL || errno == ENOSYS) && done == 0) {
                // No splicing here (a pipe the kernel will not splice
                // into): plain writes from now on.
                splice_ = false;
                return WriteAll(fd_, std::string_view(data, length));
            } else {
                return Drop(data, n < 0 ? errno : EIO);
            }
        }
        return Drop(data, 0);
    }

private:
    void Enlarge() const noexcept
    {
        const int current = fcntl(fd_, F_GETPIPE_SZ);
        int limit = kPipeSize;
        if (std::FILE* file = std::fopen("/proc/sys/fs/pipe-max-size", "re")) {
            if (std::fscanf(file, "%d", &limit) != 1)
                limit = kPipeSize;
            std::fclose(file);
        }
        const int wanted = std::min(kPipeSize, limit);
        if (current >= 0 && current < wanted)
            fcntl(fd_, F_SETPIPE_SZ, wanted);  // best effort: refused over the user's pipe quota
    }

    // The pipe holds references to the slot's pages until its reader has
    // taken them (and a reader that splices them on, longer): the slot gets
    // fresh pages before it is written again.
    static int Drop(char* data, int error) noexcept
    {
        if (madvise(data, kSpliceSlot, MADV_DONTNEED) == 0)
            return error;
        // Replacing the mapping detaches the pages as well.
        if (mmap(data, kSpliceSlot, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED)
            return error;
        return error != 0 ? error : ENOMEM;
    }

    int fd_;
    bool splice_ = false;
};

} // namespace

int WriteGenerated(int fd, const GeneratedText& text, std::string_view suffix)
{
    if (suffix.size() > kSuffixRoom)
        return EINVAL;
    const std::uint64_t size = text.Size();
    if (size <= kSmallText) {
        // A short answer: one write from a buffer of its size, nothing
        // more to set up.
        std::string bytes(static_cast<std::size_t>(size), '\0');
        text.Write(0, bytes.size(), bytes.data());
        bytes += suffix;
        return WriteAll(fd, bytes);
    }
    Sink sink(fd);
    const std::size_t chunk = sink.SlotSize() - kSuffixRoom;
    const std::uint64_t chunks = (size + chunk - 1) / chunk;
    const auto chunkLength = [&](std::uint64_t k) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(chunk, size - k * chunk));
    };
    // Chunk k into `out`, with the suffix after the last one; returns the
    // bytes to write.
    const auto makeChunk = [&](std::uint64_t k, char* out) {
        const std::size_t length = chunkLength(k);
        text.Write(k * chunk, length, out);
        if (k + 1 < chunks)
            return length;
        std::copy(suffix.begin(), suffix.end(), out + length);
        return length + suffix.size();
    };

    const unsigned wanted =
        chunks < 2 * kChunksPerMaker
            ? 1
            : static_cast<unsigned>(std::min<std::uint64_t>(
                  {UsableCpus(), chunks / kChunksPerMaker, sink.Splices() ? kMaxSpliceMakers : kMaxMakers}));
    // Where the buffers for all cannot be had (an address-space limit),
    // fewer makers with fewer buffers; out of memory only without one.
    unsigned makers = wanted >= 2 ? wanted : 0;
    std::unique_ptr<SlotMemory> slotMemory;
    for (;;) {
        try {
            slotMemory = std::make_unique<SlotMemory>(makers == 0 ? 1 : 2 * std::size_t{makers}, sink.SlotSize());
            break;
        } catch (const std::bad_alloc&) {
            if (makers == 0)
                throw;
            makers = makers > 2 ? makers / 2 : 0;
        }
    }
    const std::size_t slotCount = makers == 0 ? 1 : 2 * std::size_t{makers};
    const SlotMemory& memory = *slotMemory;

    if (makers == 0) {
        for (std::uint64_t k = 0; k < chunks; ++k) {
            char* const slot = memory.Slot(0);
            if (const int error = sink.Write(slot, makeChunk(k, slot)); error != 0)
                return error;
        }
        return 0;
    }

    // Makers take the chunks in order; chunk k goes into slot k % slotCount,
    // which the writer frees for chunk k once chunk k - slotCount is out.
    // The lowest chunk not yet written always has its slot free, so a maker
    // waiting for a slot waits only for writes.
    std::array<Slot, 2 * kMaxMakers> slots;
    for (std::size_t i = 0; i < slotCount; ++i) {
        slots[i].data = memory.Slot(i);
        slots[i].freeFor.store(i, std::memory_order_relaxed);
    }
    std::atomic<std::uint64_t> next{0};
    std::atomic<bool> stop{false};
    const auto make = [&]() noexcept {
        for (;;) {
            const std::uint64_t k = next.fetch_add(1, std::memory_order_relaxed);
            if (k >= chunks)
                return;
            Slot& slot = slots[k % slotCount];
            AwaitTurn(slot.freeFor, k);
            if (!stop.load(std::memory_order_relaxed))
                slot.length = makeChunk(k, slot.data);
            GiveTurn(slot.holds, k);
        }
    };
    // A thread that cannot be started (no memory for its stack, no threads
    // left) leaves its chunks to the others; with none, this thread makes
    // each chunk before writing it.
    std::array<std::thread, kMaxMakers> threads;
    unsigned started = 0;
    for (; started < makers; ++started) {
        try {
            threads[started] = std::thread(make);
        } catch (...) {
            break;
        }
    }

    int error = 0;
    for (std::uint64_t k = 0; k < chunks; ++k) {
        Slot& slot = slots[k % slotCount];
        if (started == 0) {
            // Nobody else takes chunks: make this one here.
            next.store(k + 1, std::memory_order_relaxed);
            slot.length = makeChunk(k, slot.data);
        } else {
            AwaitTurn(slot.holds, k);
        }
        if (error == 0) {
            error = sink.Write(slot.data, slot.length);
            // After a failed write the makers only hand the slots on.
            if (error != 0) {
                stop.store(true, std::memory_order_relaxed);
                if (started == 0)
                    break;
            }
        }
        if (started != 0)
            GiveTurn(slot.freeFor, k + slotCount);
    }
    for (unsigned i = 0; i < started; ++i)
        threads[i].join();
    return error;
}
