// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The reads of the edits' Wayland selection owner in progress: each reader's
// pipe is written from the offered text as it takes bytes, straight from the
// text's stored pieces, or from chunks its generator makes into one buffer
// the transfers share; never a copy of the whole text. Runs on the owner's
// thread only; plain C++ on POSIX file descriptors, no window library.
//
// Every pipe is made non-blocking and written only when poll() says it takes
// bytes, so that any number of readers go on at once, each at its own pace. A
// chunk is made a pipe's worth, or after a short write twice what that write
// took, so that a generated one is mostly written whole; bytes a write did
// not take are made again when the pipe takes more (the text is the same
// each time), and what a transfer has sent only ever grows by what was
// written: a short write neither skips nor sends anything twice.
//
// A transfer ends when it is written whole, when its reader closes its end
// (POLLERR, EPIPE) or a write fails, and when a chunk's memory cannot be had,
// which calls the out-of-memory handler. A reader that stalls is never
// dropped for its time: the count of transfers is bounded instead. At most
// kMostTransfers run, and kReserve descriptors are kept free for the
// connection to receive the next reader's pipe (a descriptor it cannot
// receive breaks the connection for good): past either, the transfer that has
// taken nothing for longest ends, which only a flood of readers brings about.
// The descriptor is closed on every path, and the transfer's share of the
// text freed.
//
// Writes to a closed pipe raise SIGPIPE: the thread that serves the transfers
// blocks it (BlockBrokenPipeSignal) and gets EPIPE instead.

#include "text/EditText.h"
#include "runtime/OpenFiles.h"

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

class WaylandTransfers {
public:
    using Clock = std::chrono::steady_clock;
    // The most bytes made from the text for one write: the size of the
    // buffer the transfers share, which stays in the core's cache.
    static constexpr std::size_t kChunk = std::size_t{128} << 10;
    // What a reader's pipe is grown to when it is smaller: the usual size.
    // A larger pipe holds more than the caches do between the writes and
    // the reader's reads, and makes the read slower (bench/README.md).
    static constexpr int kPipeBytes = 64 << 10;
    // At most this many transfers at once.
    static constexpr std::size_t kMostTransfers = 4096;
    // Descriptors kept free: the connection receives those that arrive
    // before the owner's thread has seen them.
    static constexpr std::size_t kReserve = 256;
    // The most bytes one round writes to all pipes together, so that the
    // thread is back at the connection's events soon (a few ms).
    static constexpr std::size_t kRoundBytes = std::size_t{8} << 20;

    struct Limits {
        std::size_t MostTransfers = kMostTransfers;
        // How many more descriptors the process may open now.
        std::function<std::size_t()> FreeDescriptors = runtime::openfiles::Free;
    };

    // `outOfMemory` is called, on the serving thread, for each transfer that
    // a chunk's memory could not be had for.
    explicit WaylandTransfers(std::function<void()> outOfMemory);
    WaylandTransfers(std::function<void()> outOfMemory, Limits limits);
    ~WaylandTransfers();
    WaylandTransfers(const WaylandTransfers&) = delete;
    WaylandTransfers& operator=(const WaylandTransfers&) = delete;

    // Writes `text` whole to `fd`, which this object owns from now on;
    // `done`, when given, is called once it has all been written. Takes no
    // more than note of it, with no system call, so that the connection's
    // descriptors are taken in as fast as they come; past the limits (as
    // last counted) ends the transfer stalled longest.
    void Start(int fd, std::shared_ptr<const text::EditText> text, Clock::time_point now,
               std::function<void()> done = {});

    // Appends one entry per transfer, in order, that waits for its pipe to
    // take bytes.
    void AddPollFds(std::vector<pollfd>& fds) const;
    // After poll(): `fds` are the entries AddPollFds appended, with their
    // results. Makes the transfers begun since ready; writes what the pipes
    // take, up to kRoundBytes in all; ends the transfers that finished or
    // failed.
    void Serve(const pollfd* fds, std::size_t count, Clock::time_point now);
    // While more than the most transfers run, or fewer than kReserve
    // descriptors are free, ends the transfer that has taken nothing for
    // longest. Counts the open descriptors only when near the limit (or
    // now and then): between counts, the transfers' own are kept track of.
    void KeepReserve();

    std::size_t Count() const noexcept { return live_; }
    // How many transfers KeepReserve has ended.
    std::size_t PushedOut() const noexcept { return pushedOut_; }
    // When a transfer last wrote something.
    Clock::time_point LastProgress() const noexcept { return lastProgress_; }

    // For the serving thread: EPIPE instead of SIGPIPE from now on.
    static void BlockBrokenPipeSignal();

private:
    struct Transfer {
        // -1 once ended; the entry goes at the end of the next Serve.
        int Fd;
        std::shared_ptr<const text::EditText> Text;
        // Bytes of the text written so far.
        std::size_t Sent;
        // A view into a stored piece still to be written; in the shared
        // buffer only during one WriteSome.
        const char* Pending;
        std::size_t PendingBytes;
        bool PendingShared;
        // Whether Fd was made non-blocking (and its pipe grown).
        bool Ready;
        // Whether Fd is a pipe; the bytes its last short write took (0 after
        // a whole one); the pipe's size, as set up.
        bool Pipe;
        std::size_t Took;
        std::size_t PipeBytes;
        Clock::time_point LastProgress;
        std::function<void()> Done;
    };
    enum class Outcome { Waiting, Done, Failed };

    Outcome WriteSome(Transfer& transfer, Clock::time_point now, std::size_t& roundBytes);
    // The next bytes into transfer.Pending, at most `room`; false at the
    // end of the text.
    bool NextChunk(Transfer& transfer, std::size_t room);
    // How many bytes to make for the reader's next write.
    static std::size_t Room(const Transfer& transfer) noexcept;
    void End(Transfer& transfer) noexcept;
    void Sweep();
    static bool SetUp(Transfer& transfer) noexcept;
    // The free descriptors as last counted, less those taken since; with
    // `count`, counted again first when near the limit or now and then.
    std::size_t FreeDescriptors(bool count);
    void PushOut(bool count);

    std::function<void()> outOfMemory_;
    Limits limits_;
    std::vector<Transfer> transfers_;
    std::size_t live_ = 0;
    std::size_t pushedOut_ = 0;
    // Where the next round begins, so that a round cut short by
    // kRoundBytes is made up by the next.
    std::size_t next_ = 0;
    std::unique_ptr<char[]> chunk_;
    // The free descriptors when last counted, with the live transfers then,
    // and the transfers started since.
    std::size_t freeAtCount_ = 0;
    std::size_t liveAtCount_ = 0;
    std::size_t startsSinceCount_ = 0;
    bool counted_ = false;
    Clock::time_point lastProgress_{};
};
