// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "cli/Output.h"

#include "cli/FileOutput.h"
#include "cli/OutputSink.h"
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

#include <poll.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The piece of a chunk made at a time before it is streamed into a spliced
// buffer (WriteStreamed): well within a core's L1 data cache. Buffers start
// on a huge-page boundary, so every piece is aligned.
constexpr std::size_t kStage = 16384;
// Makers are started from two such shares on: a maker pays for itself from
// a few chunks on (bench/README.md).
constexpr std::uint64_t kChunksPerMaker = 4;
// kBuffersPerMaker buffers a maker, within this much whatever the machine;
// at most kMaxMakers. A third buffer lets a maker go on while the chunk
// before its two others waits for a slower maker.
constexpr unsigned kBuffersPerMaker = 3;
constexpr std::size_t kBufferBudget = std::size_t{48} << 20;
constexpr unsigned kMaxMakers = 48;
// Chunks for a pipe are streamed past the caches from this many CPUs on.
// On fewer the pipe's reader shares the cores with the makers, often the
// very core and caches a chunk was made on, and reads it from there faster
// than from memory (1..536870911 | cat on two CPUs: 371-392 ms against
// 490-498 streamed; on four 290-300 streamed against 314-323, on all 15
// 257-305 against 333-364).
constexpr unsigned kStreamFromCpus = 4;
// A pipe's reader takes the bytes slower than a few makers make them.
constexpr unsigned kMaxSpliceMakers = 4;

// Texts up to this size are written at once, as a whole.
constexpr std::uint64_t kSmallText = std::uint64_t{64} << 10;

// A maker's buffer. Its maker fills it and marks it full; whoever writes it
// out marks it free again, and wakes the maker if it waits for it.
struct alignas(64) Buffer {
    static constexpr std::uint32_t kFree = 0;
    static constexpr std::uint32_t kFull = 1;
    static constexpr std::uint32_t kAwaited = 2; // full, and its maker waits
    char* data = nullptr;
    std::atomic<std::uint32_t> state{kFree};
    // Set by the writer when it has spliced the buffer, cleared by its
    // maker when it has renewed the pages (ordered by `state`).
    bool spliced = false;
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

// An entry's length when its buffer could not be made writable: the output
// ends there, as at a failed write.
constexpr std::size_t kUnwritable = ~std::size_t{0};

constexpr std::uint32_t Low(std::uint64_t k) noexcept
{
    return static_cast<std::uint32_t>(k);
}

// Spins this many times on a word before sleeping on it: a wait that ends
// within a few microseconds costs no sleep and wake-up.
constexpr int kSpins = 500;

// The text made in chunks by makers and written in order by whichever of
// them finds the next chunk ready and nobody writing.
class OrderedOutput {
public:
    OrderedOutput(Sink& sink, const runtime::GeneratedText& text, std::string_view suffix, std::size_t chunk,
                  Buffer* buffers, unsigned perMaker, Entry* ring, std::size_t ringSize, runtime::PieceWork* spare,
                  bool stream) noexcept
        : sink_(sink), text_(text), suffix_(suffix), chunk_(chunk), size_(text.Size()),
          chunks_((size_ + chunk - 1) / chunk), buffers_(buffers), perMaker_(perMaker), ring_(ring),
          ringSize_(ringSize), spare_(spare), stream_(stream)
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
            std::size_t length = 0;
            if (!stop_.load(std::memory_order_relaxed)) {
                if (buffer.spliced && !Sink::Renew(buffer.data))
                    length = kUnwritable;
                else
                    length = MakeChunk(k, buffer.data);
                buffer.spliced = false;
            }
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
        if (stream_)
            WriteStreamed(k * chunk_, length, out);
        else
            text_.Write(k * chunk_, length, out);
        if (k + 1 < chunks_)
            return length;
        std::copy(suffix_.begin(), suffix_.end(), out + length);
        return length + suffix_.size();
    }

    // Writes the text's bytes [from, from + length) to `out` past the
    // caches: made a piece at a time in a staging buffer that stays in the
    // L1 cache, then copied with non-temporal stores. The reader of a pipe
    // copies a spliced page from memory faster than from another core's
    // cache, where the page's lines would otherwise still be (written by
    // this core, not yet written back).
    void WriteStreamed(std::uint64_t from, std::size_t length, char* out) const noexcept
    {
#if defined(__SSE2__)
        alignas(64) char stage[kStage];
        std::size_t done = 0;
        for (; done + kStage <= length; done += kStage) {
            text_.Write(from + done, kStage, stage);
            const auto* in = reinterpret_cast<const __m128i*>(stage);
            auto* to = reinterpret_cast<__m128i*>(out + done);
            for (std::size_t i = 0; i < kStage / sizeof(__m128i); ++i)
                _mm_stream_si128(to + i, _mm_load_si128(in + i));
        }
        if (done < length)
            text_.Write(from + done, length - done, out + done);
        // The streamed stores are seen before the chunk is marked ready.
        _mm_sfence();
#else
        text_.Write(from, length, out);
#endif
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
                if (error_ == 0 && length == kUnwritable)
                    error_ = ENOMEM;
                else if (error_ == 0 && length > 0) {
                    buffer.spliced = sink_.Splices();
                    error_ = sink_.Write(buffer.data, length);
                }
                if (error_ != 0) {
                    // No chunk is made after a failed write: the makers
                    // only hand the rest on.
                    stop_.store(true, std::memory_order_relaxed);
                    next_.store(chunks_, std::memory_order_relaxed);
                }
                if (buffer.state.exchange(Buffer::kFree, std::memory_order_release) == Buffer::kAwaited)
                    runtime::WakeAll(buffer.state);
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
        while (spare_ != nullptr && buffer.state.load(std::memory_order_acquire) != Buffer::kFree &&
               spare_->DoPiece()) {
        }
        for (int i = 0; i < kSpins; ++i) {
            if (buffer.state.load(std::memory_order_acquire) == Buffer::kFree)
                return;
            runtime::SpinPause();
        }
        for (;;) {
            std::uint32_t state = newest.state.load(std::memory_order_acquire);
            if (state == Buffer::kFree)
                break;
            if (state == Buffer::kFull &&
                !newest.state.compare_exchange_strong(state, Buffer::kAwaited, std::memory_order_acquire))
                continue;
            runtime::WaitWhileEqual(newest.state, Buffer::kAwaited);
        }
        // Freed before `newest`: this load finds it free, and orders the
        // filling after the write that read it.
        while (buffer.state.load(std::memory_order_acquire) != Buffer::kFree)
            runtime::SpinPause();
    }

    // Waits until `word` is `value` (rare: see Make).
    void Await(std::atomic<std::uint32_t>& word, std::uint32_t value) noexcept
    {
        for (int i = 0; word.load(std::memory_order_acquire) != value; ++i) {
            if (i < kSpins) {
                runtime::SpinPause();
                continue;
            }
            waiters_.fetch_add(1, std::memory_order_seq_cst);
            const std::uint32_t now = word.load(std::memory_order_seq_cst);
            if (now != value)
                runtime::WaitWhileEqual(word, now);
            waiters_.fetch_sub(1, std::memory_order_relaxed);
        }
    }

    void Give(std::atomic<std::uint32_t>& word, std::uint32_t value) noexcept
    {
        word.store(value, std::memory_order_seq_cst);
        if (waiters_.load(std::memory_order_seq_cst) != 0)
            runtime::WakeAll(word);
    }

    Sink& sink_;
    const runtime::GeneratedText& text_;
    std::string_view suffix_;
    std::size_t chunk_;
    std::uint64_t size_;
    std::uint64_t chunks_;
    Buffer* buffers_;
    unsigned perMaker_;
    Entry* ring_;
    std::size_t ringSize_;
    runtime::PieceWork* spare_;
    // Chunks streamed past the caches (WriteStreamed): into a pipe, on
    // kStreamFromCpus CPUs or more (the sink's mode may change under the
    // writer; this does not).
    bool stream_;

    alignas(64) std::atomic<std::uint64_t> next_{0};
    alignas(64) std::atomic<std::uint32_t> writing_{0};
    std::atomic<std::uint64_t> written_{0};
    int error_ = 0; // written by the thread that writes
    std::atomic<bool> stop_{false};
    alignas(64) std::atomic<std::uint32_t> waiters_{0};
};

} // namespace

int WriteGenerated(int fd, const runtime::GeneratedText& text, std::string_view suffix, runtime::PieceWork* spare)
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
    if (sink.File())
        return WriteInTurns(sink, text, suffix, chunk, spare);

    // The calling thread is a maker too.
    const unsigned cpus = runtime::UsableCpus();
    const unsigned wanted =
        chunks < 2 * kChunksPerMaker
            ? 1
            : static_cast<unsigned>(std::min<std::uint64_t>({cpus, chunks / kChunksPerMaker,
                                                             kBufferBudget / (kBuffersPerMaker * sink.SlotSize()),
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
    OrderedOutput output(sink, text, suffix, chunk, buffers.data(), perMaker, ring.data(), bufferCount, spare,
                         sink.Splices() && cpus >= kStreamFromCpus);
    // A thread that cannot be started (no memory for its stack, no threads
    // left) leaves its chunks to the others.
    runtime::Crew crew;
    if (makers > 1)
        crew.Start(makers - 1, &OrderedOutput::Member, &output);
    output.Make(0);
    crew.Join();
    return output.Error();
}
