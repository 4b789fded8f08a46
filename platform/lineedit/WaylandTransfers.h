// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The reads of the edits' Wayland selection owner in progress: each reader's
// pipe is written from the offered text as it takes bytes, in chunks made from
// the text's stored pieces (no copy) or produced from its generator, never a
// copy of the whole text. Runs on the owner's thread only; plain C++ on POSIX
// file descriptors, no window library.
//
// Every pipe is made non-blocking and written only when poll() says it takes
// bytes, so that any number of readers go on at once, each at its own pace. A
// reader that closes its end (EPIPE), a write that fails, or a reader that
// takes nothing for kIdleTransfer ends that transfer; so does a chunk whose
// memory cannot be had, which calls the out-of-memory handler. The descriptor
// is closed on every path, and the transfer's share of the text freed.
//
// Writes to a closed pipe raise SIGPIPE: the thread that serves the transfers
// blocks it (BlockBrokenPipeSignal) and gets EPIPE instead.

#include "lineedit/EditText.h"

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class WaylandTransfers {
public:
    using Clock = std::chrono::steady_clock;
    // A chunk: as much as EditText produces of a generated text at once.
    static constexpr std::size_t kChunk = EditText::kGeneratedRun;
    static constexpr auto kIdleTransfer = std::chrono::seconds(15);
    // What a reader's pipe is grown to, where the system allows it: fewer
    // wake-ups of either side.
    static constexpr int kPipeBytes = 1 << 20;

    // `outOfMemory` is called, on the serving thread, for each transfer that
    // a chunk's memory could not be had for.
    explicit WaylandTransfers(std::function<void()> outOfMemory);
    ~WaylandTransfers();
    WaylandTransfers(const WaylandTransfers&) = delete;
    WaylandTransfers& operator=(const WaylandTransfers&) = delete;

    // Writes `text` whole to `fd`, which this object owns from now on;
    // `done`, when given, is called once it has all been written.
    void Start(int fd, std::shared_ptr<const EditText> text, Clock::time_point now,
               std::function<void()> done = {});

    // Appends one entry per transfer, in order, that waits for its pipe to
    // take bytes.
    void AddPollFds(std::vector<pollfd>& fds) const;
    // After poll(): `fds` are the entries AddPollFds appended, with their
    // results. Writes what the pipes take; ends the transfers that finished
    // or failed.
    void Serve(const pollfd* fds, std::size_t count, Clock::time_point now);
    // Ends the transfers that took nothing for kIdleTransfer.
    void DropIdle(Clock::time_point now);

    std::size_t Count() const noexcept { return transfers_.size(); }
    // When a transfer last wrote something.
    Clock::time_point LastProgress() const noexcept { return lastProgress_; }

    // For the serving thread: EPIPE instead of SIGPIPE from now on.
    static void BlockBrokenPipeSignal();

private:
    struct Transfer {
        int Fd;
        std::shared_ptr<const EditText> Text;
        // Bytes of the text written so far.
        std::size_t Sent;
        // What is ready to be written: a view into a stored piece, or into
        // Buffer.
        const char* Pending;
        std::size_t PendingBytes;
        std::unique_ptr<char[]> Buffer;
        Clock::time_point LastProgress;
        std::function<void()> Done;
    };
    enum class Outcome { Waiting, Done, Failed };

    Outcome WriteSome(Transfer& transfer, Clock::time_point now);
    // The next chunk into transfer.Pending; false at the end of the text.
    static bool NextChunk(Transfer& transfer);
    void End(std::size_t index);

    std::function<void()> outOfMemory_;
    std::vector<Transfer> transfers_;
    Clock::time_point lastProgress_{};
};
