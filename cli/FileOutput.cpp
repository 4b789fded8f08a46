// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "cli/FileOutput.h"

#include "runtime/Cpus.h"
#include "runtime/Crew.h"
#include "runtime/WaitWord.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace {

// Into a regular file: two makers, one writing while the other makes the
// next chunk (a chunk is made several times faster than it is written).
constexpr unsigned kFileMakers = 2;
// How long the maker of the next chunk spins while the chunk before it is
// written (a write of a chunk takes ~100 us) before it sleeps.
constexpr int kTurnSpins = 20000;

constexpr std::uint32_t Low(std::uint64_t k) noexcept
{
    return static_cast<std::uint32_t>(k);
}

// Into a regular file the kernel's copy into the page cache sets the pace,
// and it copies fastest from the writing core's own cache: each maker
// writes the chunk it has just made, when the chunks before it are written.
// Makers take chunks from a count; the one whose chunk is next spins while
// the chunk before it is written (a sleep there would leave the file idle
// for a wake-up each chunk), the others sleep.
class TurnOutput {
public:
    TurnOutput(Sink& sink, const runtime::GeneratedText& text, std::string_view suffix, std::size_t chunk,
               char** buffers, unsigned makers, runtime::PieceWork* spare) noexcept
        : sink_(sink), text_(text), suffix_(suffix), chunk_(chunk), size_(text.Size()),
          chunks_((size_ + chunk - 1) / chunk), buffers_(buffers), makers_(makers), spare_(spare)
    {
    }

    // Members below `makers` make and write; the one after them does the
    // spare work from the start.
    void Run(unsigned index) noexcept
    {
        if (index < makers_)
            Make(buffers_[index]);
        while (spare_ != nullptr && spare_->AwaitPiece()) {
        }
    }

    static void Member(void* context, unsigned index) noexcept { static_cast<TurnOutput*>(context)->Run(index); }

    int Error() const noexcept { return error_; }

private:
    void Make(char* buffer) noexcept
    {
        for (;;) {
            const std::uint64_t k = next_.fetch_add(1, std::memory_order_relaxed);
            if (k >= chunks_ || stop_.load(std::memory_order_relaxed))
                return;
            auto length = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, size_ - k * chunk_));
            text_.Write(k * chunk_, length, buffer);
            if (k + 1 == chunks_) {
                std::copy(suffix_.begin(), suffix_.end(), buffer + length);
                length += suffix_.size();
            }
            if (!AwaitTurn(k))
                return;
            const int error = sink_.Write(buffer, length);
            if (error != 0) {
                error_ = error;
                stop_.store(true, std::memory_order_relaxed);
                next_.store(chunks_, std::memory_order_relaxed);
            }
            written_.store(k + 1, std::memory_order_seq_cst);
            turn_.store(Low(k + 1), std::memory_order_seq_cst);
            if (waiters_.load(std::memory_order_seq_cst) != 0)
                runtime::WakeAll(turn_);
        }
    }

    // Waits until chunk k is the next to write; false once a write failed.
    bool AwaitTurn(std::uint64_t k) noexcept
    {
        for (int i = 0;; ++i) {
            const std::uint64_t written = written_.load(std::memory_order_acquire);
            if (stop_.load(std::memory_order_relaxed))
                return false;
            if (written == k)
                return true;
            if (written + 1 == k && i < kTurnSpins) {
                runtime::SpinPause();
                continue;
            }
            waiters_.fetch_add(1, std::memory_order_seq_cst);
            if (written_.load(std::memory_order_seq_cst) == written && !stop_.load(std::memory_order_seq_cst))
                runtime::WaitWhileEqual(turn_, Low(written));
            waiters_.fetch_sub(1, std::memory_order_relaxed);
            i = 0;
        }
    }

    Sink& sink_;
    const runtime::GeneratedText& text_;
    std::string_view suffix_;
    std::size_t chunk_;
    std::uint64_t size_;
    std::uint64_t chunks_;
    char** buffers_;
    unsigned makers_;
    runtime::PieceWork* spare_;

    alignas(64) std::atomic<std::uint64_t> next_{0};
    alignas(64) std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint32_t> turn_{0};
    std::atomic<bool> stop_{false};
    int error_ = 0; // written by the maker whose write failed, read after all have returned
    alignas(64) std::atomic<std::uint32_t> waiters_{0};
};

} // namespace

int WriteInTurns(Sink& sink, const runtime::GeneratedText& text, std::string_view suffix, std::size_t chunk,
                 runtime::PieceWork* spare)
{
    const std::uint64_t chunks = (text.Size() + chunk - 1) / chunk;
    unsigned makers = runtime::UsableCpus() >= 3 && chunks >= 2 ? kFileMakers : 1;
    std::unique_ptr<SlotMemory> slotMemory;
    for (;;) {
        try {
            slotMemory = std::make_unique<SlotMemory>(makers, sink.SlotSize());
            break;
        } catch (const std::bad_alloc&) {
            if (makers == 1)
                throw;
            makers = 1;
        }
    }
    std::array<char*, kFileMakers> buffers{};
    for (unsigned i = 0; i < makers; ++i)
        buffers[i] = slotMemory->Slot(i);
    TurnOutput output(sink, text, suffix, chunk, buffers.data(), makers, spare);
    runtime::Crew crew;
    crew.Start(makers - 1 + (spare != nullptr ? 1 : 0), &TurnOutput::Member, &output);
    output.Run(0);
    crew.Join();
    return output.Error();
}
