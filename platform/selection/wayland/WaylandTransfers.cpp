// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "selection/wayland/WaylandTransfers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <new>

namespace {

// After a short write, the next chunk is made at least this large, and
// twice what the write took.
constexpr std::size_t kLeastChunk = 4096;
// Descriptors are counted again after this many transfers began.
constexpr std::size_t kRecount = 64;
// Near the limit, after this many: the connection may hold descriptors
// received but not yet handed over, which only a count sees.
constexpr std::size_t kRecountNear = 8;

} // namespace

WaylandTransfers::WaylandTransfers(std::function<void()> outOfMemory)
    : WaylandTransfers(std::move(outOfMemory), Limits{})
{
}

WaylandTransfers::WaylandTransfers(std::function<void()> outOfMemory, Limits limits)
    : outOfMemory_(std::move(outOfMemory)), limits_(std::move(limits))
{
}

WaylandTransfers::~WaylandTransfers()
{
    for (const Transfer& transfer : transfers_)
        if (transfer.Fd >= 0)
            ::close(transfer.Fd);
}

void WaylandTransfers::BlockBrokenPipeSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void WaylandTransfers::Start(int fd, std::shared_ptr<const text::EditText> text, Clock::time_point now,
                             std::function<void()> done)
{
    // Only taken note of here, as fast as the connection hands descriptors
    // over; made ready by the next Serve.
    try {
        transfers_.push_back(
            Transfer{fd, std::move(text), 0, nullptr, 0, false, false, false, 0, 0, now, std::move(done)});
    } catch (const std::bad_alloc&) {
        ::close(fd);
        outOfMemory_();
        return;
    }
    ++live_;
    ++startsSinceCount_;
    PushOut(startsSinceCount_ >= kRecountNear);
}

bool WaylandTransfers::SetUp(Transfer& transfer) noexcept
{
    transfer.Ready = true;
    const int flags = ::fcntl(transfer.Fd, F_GETFL);
    if (flags < 0 || ::fcntl(transfer.Fd, F_SETFL, flags | O_NONBLOCK) < 0)
        return false;
    struct stat status {};
    transfer.Pipe = ::fstat(transfer.Fd, &status) == 0 && S_ISFIFO(status.st_mode);
    // Not allowed to grow (over the user's pipe quota): it works all the
    // same, in smaller steps.
    if (transfer.Pipe) {
        int size = ::fcntl(transfer.Fd, F_GETPIPE_SZ);
        if (size < kPipeBytes) {
            const int grown = ::fcntl(transfer.Fd, F_SETPIPE_SZ, kPipeBytes);
            size = grown > 0 ? grown : size;
        }
        // Read once: asking the pipe for its size or its unread bytes takes
        // its lock, which the reader holds while it reads.
        transfer.PipeBytes = size > 0 ? static_cast<std::size_t>(size) : kLeastChunk;
    }
    return true;
}

void WaylandTransfers::AddPollFds(std::vector<pollfd>& fds) const
{
    for (const Transfer& transfer : transfers_)
        fds.push_back(pollfd{transfer.Fd, POLLOUT, 0});
}

std::size_t WaylandTransfers::Room(const Transfer& transfer) noexcept
{
    // A pipe's worth, or after a short write twice what it took: poll said
    // the reader's end takes something, not how much.
    const std::size_t whole = transfer.Pipe ? std::min(kChunk, transfer.PipeBytes) : kChunk;
    return transfer.Took == 0 ? whole : std::min(whole, std::max(kLeastChunk, 2 * transfer.Took));
}

bool WaylandTransfers::NextChunk(Transfer& transfer, std::size_t room)
{
    const text::EditText& text = *transfer.Text;
    const std::size_t length = std::min({kChunk, room, text.Size() - transfer.Sent});
    if (length == 0)
        return false;
    // Bytes in one stored piece go out from the text itself, as much of
    // them as the reader takes, however many writes that needs.
    if (const std::string_view stored = text.StoredRange(transfer.Sent, length); !stored.empty()) {
        transfer.Pending = stored.data();
        transfer.PendingBytes = stored.size();
        transfer.PendingShared = false;
        return true;
    }
    // Else made (generated, or gathered from pieces) into the shared buffer,
    // for this write only.
    if (chunk_ == nullptr)
        chunk_.reset(new char[kChunk]);
    text.CopyTo(transfer.Sent, length, chunk_.get());
    transfer.Pending = chunk_.get();
    transfer.PendingBytes = length;
    transfer.PendingShared = true;
    return true;
}

WaylandTransfers::Outcome WaylandTransfers::WriteSome(Transfer& transfer, Clock::time_point now,
                                                      std::size_t& roundBytes)
{
    // Until the pipe takes no more, at most a pipe's worth and a chunk, so
    // that the other readers get their turn.
    std::size_t written = 0;
    Outcome outcome = Outcome::Waiting;
    while (written < std::size_t{kPipeBytes} + kChunk) {
        if (transfer.PendingBytes == 0) {
            if (transfer.Sent == transfer.Text->Size()) {
                outcome = Outcome::Done;
                break;
            }
            const std::size_t room = Room(transfer);
            if (room == 0)
                break;
            try {
                if (!NextChunk(transfer, room)) {
                    outcome = Outcome::Done;
                    break;
                }
            } catch (const std::bad_alloc&) {
                outOfMemory_();
                outcome = Outcome::Failed;
                break;
            }
        }
        const ssize_t n = ::write(transfer.Fd, transfer.Pending, transfer.PendingBytes);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                break;
            if (errno == EPIPE) {
                // The signal the write raised waits, blocked, on this thread.
                sigset_t set;
                sigemptyset(&set);
                sigaddset(&set, SIGPIPE);
                const timespec zero{0, 0};
                (void)sigtimedwait(&set, nullptr, &zero);
            }
            outcome = Outcome::Failed;
            break;
        }
        const auto bytes = static_cast<std::size_t>(n);
        const bool shortWrite = bytes < transfer.PendingBytes;
        transfer.Took = shortWrite ? bytes : 0;
        transfer.Pending += bytes;
        transfer.PendingBytes -= bytes;
        transfer.Sent += bytes;
        transfer.LastProgress = now;
        lastProgress_ = now;
        written += bytes;
        // The reader's end is full: the next write waits for poll.
        if (shortWrite)
            break;
    }
    // What the shared buffer held and the pipe did not take is made again
    // from the same place next time.
    if (transfer.PendingShared) {
        transfer.Pending = nullptr;
        transfer.PendingBytes = 0;
        transfer.PendingShared = false;
    }
    roundBytes += written;
    return outcome;
}

void WaylandTransfers::Serve(const pollfd* fds, std::size_t count, Clock::time_point now)
{
    for (Transfer& transfer : transfers_)
        if (transfer.Fd >= 0 && !transfer.Ready && !SetUp(transfer))
            End(transfer);
    const std::size_t polled = std::min(count, transfers_.size());
    std::size_t roundBytes = 0;
    std::size_t k = 0;
    for (; k < polled && roundBytes < kRoundBytes; ++k) {
        const std::size_t i = (next_ + k) % polled;
        Transfer& transfer = transfers_[i];
        const short events = fds[i].revents;
        // Entries of transfers that ended since the poll (their descriptor
        // closed, its number perhaps another's now) are passed over.
        if (transfer.Fd < 0 || fds[i].fd != transfer.Fd || events == 0 || !transfer.Ready)
            continue;
        Outcome outcome = Outcome::Failed;
        // A reader gone (POLLERR on a pipe's write end) or a descriptor that
        // is no pipe ends the transfer; so does a write that fails.
        if ((events & (POLLERR | POLLNVAL)) == 0 && (events & POLLOUT) != 0)
            outcome = WriteSome(transfer, now, roundBytes);
        if (outcome == Outcome::Waiting)
            continue;
        std::function<void()> done = outcome == Outcome::Done ? std::move(transfer.Done) : nullptr;
        End(transfer);
        if (done)
            done();
    }
    next_ = polled == 0 ? 0 : (next_ + k) % polled;
    Sweep();
}

std::size_t WaylandTransfers::FreeDescriptors(bool count)
{
    const auto estimate = [&] {
        // Each transfer begun since the count holds one more; each ended
        // gave one back.
        const std::size_t before = freeAtCount_ + liveAtCount_;
        return before > live_ ? before - live_ : 0;
    };
    if (!counted_ || (count && (startsSinceCount_ >= kRecount ||
                                (estimate() < 2 * kReserve && startsSinceCount_ >= kRecountNear)))) {
        freeAtCount_ = limits_.FreeDescriptors();
        liveAtCount_ = live_;
        startsSinceCount_ = 0;
        counted_ = true;
    }
    return estimate();
}

void WaylandTransfers::KeepReserve()
{
    PushOut(true);
}

void WaylandTransfers::PushOut(bool count)
{
    while (live_ > 0 && (live_ > limits_.MostTransfers || FreeDescriptors(count) < kReserve)) {
        Transfer* longest = nullptr;
        for (Transfer& transfer : transfers_)
            if (transfer.Fd >= 0 && (longest == nullptr || transfer.LastProgress < longest->LastProgress))
                longest = &transfer;
        End(*longest);
        ++pushedOut_;
    }
}

void WaylandTransfers::End(Transfer& transfer) noexcept
{
    ::close(transfer.Fd);
    transfer.Fd = -1;
    transfer.Text.reset();
    transfer.Done = nullptr;
    --live_;
}

void WaylandTransfers::Sweep()
{
    std::erase_if(transfers_, [](const Transfer& transfer) { return transfer.Fd < 0; });
}
