// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "cli/Output.h"

#include "runtime/Cpus.h"
#include "runtime/Crew.h"
#include "runtime/Memory.h"
#include "runtime/WaitWord.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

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

// A buffer is the size of a core's L2 cache (1 MiB where the C library
// does not tell it, from 256 KiB to 2 MiB): a chunk is made and written
// while it is still in the cache. Into a pipe a buffer is one huge page
// (2 MiB): dropping a part of a huge page splits it, which costs far more
// than the cache saves. A chunk holds the text's bytes up to kSuffixRoom
// short of its buffer, so that the last one has room for the suffix.
constexpr std::size_t kSpliceSlot = kHugePageSize;
constexpr std::size_t kSuffixRoom = 64;
// Makers are started from two such shares on: a maker pays for itself from
// a few chunks on (bench/README.md).
constexpr std::uint64_t kChunksPerMaker = 4;
// kBuffersPerMaker buffers a maker, within this much whatever the machine;
// at most kMaxMakers. A third buffer lets a maker go on while the chunk
// before its two others waits for a slower maker.
constexpr unsigned kBuffersPerMaker = 3;
constexpr std::size_t kBufferBudget = std::size_t{48} << 20;
constexpr unsigned kMaxMakers = 48;
// A pipe's reader takes the bytes slower than a few makers make them.
constexpr unsigned kMaxSpliceMakers = 4;

std::size_t CacheSizedSlot() noexcept
{
    const long reported = sysconf(_SC_LEVEL2_CACHE_SIZE);
    if (reported <= 0)
        return std::size_t{1} << 20;
    std::size_t slot = std::size_t{256} << 10;
    while (slot < kHugePageSize && slot * 2 <= static_cast<std::size_t>(reported))
        slot *= 2;
    return slot;
}

// Texts up to this size are written at once, as a whole.
constexpr std::uint64_t kSmallText = std::uint64_t{64} << 10;
// What a pipe is enlarged to, where the system allows.
constexpr int kPipeSize = 1 << 20;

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
    std::size_t SlotSize() const noexcept
    {
        static const std::size_t slot = CacheSizedSlot();
        return splice_ ? kSpliceSlot : slot;
    }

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

namespace {

// A maker's buffer. Its maker fills it and marks it full; whoever writes it
// out marks it free again, and wakes the maker if it waits for it.
struct alignas(64) Buffer {
    static constexpr std::uint32_t kFree = 0;
    static constexpr std::uint32_t kFull = 1;
    static constexpr std::uint32_t kAwaited = 2;  // full, and its maker waits
    char* data = nullptr;
    std::atomic<std::uint32_t> state{kFree};
};

// Which buffer holds chunk k: entry k % count of a ring. `ready` is the low
// 32 bits of k + 1 once chunk k is in the entry; `freeFor` those of the
// chunk the entry takes next.
struct alignas(64) Entry {
    std::atomic<std::uint32_t> ready{0};
    std::atomic<std::uint32_t> freeFor{0};
    Buffer* buffer = nullptr;
    std::size_t length = 0;
};

constexpr std::uint32_t Low(std::uint64_t k) noexcept { return static_cast<std::uint32_t>(k); }

// Spins this many times on a word before sleeping on it: a wait that ends
// within a few microseconds costs no sleep and wake-up.
constexpr int kSpins = 500;

// The text made in chunks by makers and written in order by whichever of
// them finds the next chunk ready and nobody writing.
class OrderedOutput {
public:
    OrderedOutput(Sink& sink, const GeneratedText& text, std::string_view suffix, std::size_t chunk,
                  Buffer* buffers, unsigned perMaker, Entry* ring, std::size_t ringSize, PieceWork* spare) noexcept
        : sink_(sink), text_(text), suffix_(suffix), chunk_(chunk), size_(text.Size()),
          chunks_((size_ + chunk - 1) / chunk), buffers_(buffers), perMaker_(perMaker), ring_(ring),
          ringSize_(ringSize), spare_(spare)
    {
        for (std::size_t i = 0; i < ringSize_; ++i)
            ring_[i].freeFor.store(Low(i), std::memory_order_relaxed);
    }

    // Maker `index` (0 the calling thread) makes chunks until none is left,
    // then does the spare work.
    void Make(unsigned index) noexcept
    {
        Buffer* const mine = buffers_ + std::size_t{index} * perMaker_;
        for (unsigned turn = 0;; turn = (turn + 1) % perMaker_) {
            // A maker's buffers are filled and written in turn: the next is
            // the one written longest ago, or to be written soonest.
            Buffer& buffer = mine[turn];
            AwaitFree(buffer, mine[(turn + perMaker_ - 1) % perMaker_]);
            // A chunk is taken only with a free buffer in hand: the chunks
            // taken and not yet written each hold a buffer, so they are
            // fewer than the ring's entries.
            const std::uint64_t k = next_.fetch_add(1, std::memory_order_relaxed);
            if (k >= chunks_)
                break;
            const std::size_t length = stop_.load(std::memory_order_relaxed) ? 0 : MakeChunk(k, buffer.data);
            Entry& entry = ring_[k % ringSize_];
            Await(entry.freeFor, Low(k));
            entry.buffer = &buffer;
            entry.length = length;
            buffer.state.store(Buffer::kFull, std::memory_order_relaxed);
            entry.ready.store(Low(k + 1), std::memory_order_seq_cst);
            WriteReady();
        }
        while (spare_ != nullptr && spare_->AwaitPiece()) {
        }
    }

    static void Member(void* context, unsigned index) noexcept { static_cast<OrderedOutput*>(context)->Make(index); }

    // After every maker has returned: 0, or the errno of the failed write.
    int Error() const noexcept { return error_; }

private:
    std::size_t MakeChunk(std::uint64_t k, char* out) const noexcept
    {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, size_ - k * chunk_));
        text_.Write(k * chunk_, length, out);
        if (k + 1 < chunks_)
            return length;
        std::copy(suffix_.begin(), suffix_.end(), out + length);
        return length + suffix_.size();
    }

    bool Ready(std::uint64_t k) const noexcept
    {
        return k < chunks_ && ring_[k % ringSize_].ready.load(std::memory_order_seq_cst) == Low(k + 1);
    }

    // Writes every chunk that is ready, in order, unless another thread is
    // writing. A chunk that becomes ready while its maker sees another
    // thread writing is written by that thread: it looks again after it
    // stops.
    void WriteReady() noexcept
    {
        for (;;) {
            if (writing_.exchange(1, std::memory_order_seq_cst) != 0)
                return;
            std::uint64_t k = written_.load(std::memory_order_relaxed);
            for (; Ready(k); ++k) {
                Entry& entry = ring_[k % ringSize_];
                Buffer& buffer = *entry.buffer;
                const std::size_t length = entry.length;
                Give(entry.freeFor, Low(k + ringSize_));
                if (error_ == 0 && length > 0) {
                    error_ = sink_.Write(buffer.data, length);
                    if (error_ != 0) {
                        // No chunk is made after a failed write: the makers
                        // only hand the rest on.
                        stop_.store(true, std::memory_order_relaxed);
                        next_.store(chunks_, std::memory_order_relaxed);
                    }
                }
                if (buffer.state.exchange(Buffer::kFree, std::memory_order_release) == Buffer::kAwaited)
                    WakeAll(buffer.state);
                written_.store(k + 1, std::memory_order_relaxed);
            }
            writing_.store(0, std::memory_order_seq_cst);
            if (!Ready(written_.load(std::memory_order_relaxed)))
                return;
        }
    }

    // Waits until `buffer` is free; meanwhile the spare work. Where that
    // takes a sleep (the output is slower than the makers), it lasts until
    // `newest`, the maker's buffer filled last, is free too: the maker's
    // buffers are written in the order it filled them, so then all are,
    // and one wake-up serves them all instead of one a chunk.
    void AwaitFree(Buffer& buffer, Buffer& newest) noexcept
    {
        if (buffer.state.load(std::memory_order_acquire) == Buffer::kFree)
            return;
        while (spare_ != nullptr && buffer.state.load(std::memory_order_acquire) != Buffer::kFree && spare_->DoPiece()) {
        }
        for (int i = 0; i < kSpins; ++i) {
            if (buffer.state.load(std::memory_order_acquire) == Buffer::kFree)
                return;
            Pause();
        }
        for (;;) {
            std::uint32_t state = newest.state.load(std::memory_order_acquire);
            if (state == Buffer::kFree)
                break;
            if (state == Buffer::kFull &&
                !newest.state.compare_exchange_strong(state, Buffer::kAwaited, std::memory_order_acquire))
                continue;
            WaitWhileEqual(newest.state, Buffer::kAwaited);
        }
        // Freed before `newest`: this load finds it free, and orders the
        // filling after the write that read it.
        while (buffer.state.load(std::memory_order_acquire) != Buffer::kFree)
            Pause();
    }

    // Waits until `word` is `value` (rare: see Make).
    void Await(std::atomic<std::uint32_t>& word, std::uint32_t value) noexcept
    {
        for (int i = 0; word.load(std::memory_order_acquire) != value; ++i) {
            if (i < kSpins) {
                Pause();
                continue;
            }
            waiters_.fetch_add(1, std::memory_order_seq_cst);
            const std::uint32_t now = word.load(std::memory_order_seq_cst);
            if (now != value)
                WaitWhileEqual(word, now);
            waiters_.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    void Give(std::atomic<std::uint32_t>& word, std::uint32_t value) noexcept
    {
        word.store(value, std::memory_order_seq_cst);
        if (waiters_.load(std::memory_order_seq_cst) != 0)
            WakeAll(word);
    }

    static void Pause() noexcept
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    Sink& sink_;
    const GeneratedText& text_;
    std::string_view suffix_;
    std::size_t chunk_;
    std::uint64_t size_;
    std::uint64_t chunks_;
    Buffer* buffers_;
    unsigned perMaker_;
    Entry* ring_;
    std::size_t ringSize_;
    PieceWork* spare_;

    alignas(64) std::atomic<std::uint64_t> next_{0};
    alignas(64) std::atomic<std::uint32_t> writing_{0};
    std::atomic<std::uint64_t> written_{0};
    int error_ = 0;  // written by the thread that writes
    std::atomic<bool> stop_{false};
    alignas(64) std::atomic<std::uint32_t> waiters_{0};
};

} // namespace

int WriteGenerated(int fd, const GeneratedText& text, std::string_view suffix, PieceWork* spare)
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

    // The calling thread is a maker too.
    const unsigned wanted =
        chunks < 2 * kChunksPerMaker
            ? 1
            : static_cast<unsigned>(std::min<std::uint64_t>(
                  {UsableCpus(), chunks / kChunksPerMaker, kBufferBudget / (kBuffersPerMaker * sink.SlotSize()),
                   sink.Splices() ? kMaxSpliceMakers : kMaxMakers}));
    // Where the buffers for all cannot be had (an address-space limit),
    // fewer makers; at last one maker with one buffer; out of memory only
    // without that.
    unsigned makers = wanted;
    unsigned perMaker = kBuffersPerMaker;
    std::unique_ptr<SlotMemory> slotMemory;
    for (;;) {
        try {
            slotMemory = std::make_unique<SlotMemory>(std::size_t{makers} * perMaker, sink.SlotSize());
            break;
        } catch (const std::bad_alloc&) {
            if (makers == 1 && perMaker == 1)
                throw;
            if (makers > 1)
                makers /= 2;
            else
                perMaker = 1;
        }
    }
    std::array<Buffer, std::size_t{kBuffersPerMaker} * kMaxMakers> buffers;
    std::array<Entry, std::size_t{kBuffersPerMaker} * kMaxMakers> ring;
    const std::size_t bufferCount = std::size_t{makers} * perMaker;
    for (std::size_t i = 0; i < bufferCount; ++i)
        buffers[i].data = slotMemory->Slot(i);
    OrderedOutput output(sink, text, suffix, chunk, buffers.data(), perMaker, ring.data(), bufferCount, spare);
    // A thread that cannot be started (no memory for its stack, no threads
    // left) leaves its chunks to the others.
    Crew crew;
    if (makers > 1)
        crew.Start(makers - 1, &OrderedOutput::Member, &output);
    output.Make(0);
    crew.Join();
    return output.Error();
}
