// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "lineedit/WaylandTransfers.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

WaylandTransfers::WaylandTransfers(std::function<void()> outOfMemory) : outOfMemory_(std::move(outOfMemory)) {}

WaylandTransfers::~WaylandTransfers()
{
    for (const Transfer& transfer : transfers_)
        ::close(transfer.Fd);
}

void WaylandTransfers::BlockBrokenPipeSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void WaylandTransfers::Start(int fd, std::shared_ptr<const EditText> text, Clock::time_point now,
                             std::function<void()> done)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        ::close(fd);
        return;
    }
    // Not a pipe, or not allowed to grow: it works all the same.
    (void)::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
    try {
        transfers_.push_back(Transfer{fd, std::move(text), 0, nullptr, 0, nullptr, now, std::move(done)});
    } catch (const std::bad_alloc&) {
        ::close(fd);
        outOfMemory_();
    }
}

void WaylandTransfers::AddPollFds(std::vector<pollfd>& fds) const
{
    for (const Transfer& transfer : transfers_)
        fds.push_back(pollfd{transfer.Fd, POLLOUT, 0});
}

bool WaylandTransfers::NextChunk(Transfer& transfer)
{
    const EditText& text = *transfer.Text;
    const std::size_t length = std::min(kChunk, text.Size() - transfer.Sent);
    if (length == 0)
        return false;
    // Bytes in one stored piece go out from the text itself.
    if (const std::string_view stored = text.StoredRange(transfer.Sent, length); !stored.empty()) {
        transfer.Pending = stored.data();
        transfer.PendingBytes = stored.size();
        return true;
    }
    // Else gathered: a generated run's bytes last only while it is visited.
    if (transfer.Buffer == nullptr)
        transfer.Buffer.reset(new char[kChunk]);
    char* write = transfer.Buffer.get();
    text.ForEachRun(transfer.Sent, length, [&](std::string_view run) {
        std::memcpy(write, run.data(), run.size());
        write += run.size();
        return true;
    });
    transfer.Pending = transfer.Buffer.get();
    transfer.PendingBytes = static_cast<std::size_t>(write - transfer.Buffer.get());
    return transfer.PendingBytes > 0;
}

WaylandTransfers::Outcome WaylandTransfers::WriteSome(Transfer& transfer, Clock::time_point now)
{
    // Until the pipe takes no more, at most a pipe's worth and a chunk, so
    // that the other readers get their turn.
    std::size_t written = 0;
    while (written < std::size_t{kPipeBytes} + kChunk) {
        if (transfer.PendingBytes == 0) {
            try {
                if (!NextChunk(transfer))
                    return Outcome::Done;
            } catch (const std::bad_alloc&) {
                outOfMemory_();
                return Outcome::Failed;
            }
        }
        const ssize_t n = ::write(transfer.Fd, transfer.Pending, transfer.PendingBytes);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return Outcome::Waiting;
            if (errno == EPIPE) {
                // The signal the write raised waits, blocked, on this thread.
                sigset_t set;
                sigemptyset(&set);
                sigaddset(&set, SIGPIPE);
                const timespec zero{0, 0};
                (void)sigtimedwait(&set, nullptr, &zero);
            }
            return Outcome::Failed;
        }
        const auto bytes = static_cast<std::size_t>(n);
        transfer.Pending += bytes;
        transfer.PendingBytes -= bytes;
        transfer.Sent += bytes;
        transfer.LastProgress = now;
        lastProgress_ = now;
        written += bytes;
    }
    return Outcome::Waiting;
}

void WaylandTransfers::Serve(const pollfd* fds, std::size_t count, Clock::time_point now)
{
    // Backwards, so that ending one leaves the indices before it in place.
    for (std::size_t i = std::min(count, transfers_.size()); i-- > 0;) {
        const short events = fds[i].revents;
        if (fds[i].fd != transfers_[i].Fd || events == 0)
            continue;
        Outcome outcome = Outcome::Failed;
        // A reader gone (POLLERR on a pipe's write end) or a descriptor that
        // is no pipe ends the transfer; so does a write that fails.
        if ((events & (POLLERR | POLLNVAL)) == 0 && (events & POLLOUT) != 0)
            outcome = WriteSome(transfers_[i], now);
        if (outcome == Outcome::Waiting)
            continue;
        std::function<void()> done = outcome == Outcome::Done ? std::move(transfers_[i].Done) : nullptr;
        End(i);
        if (done)
            done();
    }
}

void WaylandTransfers::DropIdle(Clock::time_point now)
{
    for (std::size_t i = transfers_.size(); i-- > 0;)
        if (now - transfers_[i].LastProgress > kIdleTransfer)
            End(i);
}

void WaylandTransfers::End(std::size_t index)
{
    ::close(transfers_[index].Fd);
    transfers_.erase(transfers_.begin() + static_cast<std::ptrdiff_t>(index));
}
