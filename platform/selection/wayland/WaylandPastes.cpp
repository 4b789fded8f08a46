// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "selection/wayland/WaylandPastes.h"

#include "runtime/Failures.h"
#include "runtime/Latin1.h"
#include "runtime/MemoryHeadroom.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>
#include <utility>

namespace selection {

// Closes the pipes without calling any Done.
WaylandPastes::~WaylandPastes()
{
    for (const Paste& paste : pastes_)
        ::close(paste.Fd);
}

void WaylandPastes::Start(std::uint64_t id, int fd, bool latin1, Done done, Clock::time_point now)
{
    // Index 0 is the oldest paste; its Done is called with nothing before the new one joins.
    while (pastes_.size() >= kMostPastes)
        End(0, std::nullopt);
    Paste paste;
    paste.Id = id;
    paste.Fd = fd;
    paste.Latin1 = latin1;
    paste.Done = std::move(done);
    paste.Last = now;
    try {
        // A Paste does not close its descriptor itself, so a failed insertion has to do it here.
        pastes_.push_back(std::move(paste));
    } catch (...) {
        ::close(fd);
        throw;
    }
}

void WaylandPastes::Cancel(std::uint64_t id)
{
    for (std::size_t i = 0; i < pastes_.size(); ++i)
        if (pastes_[i].Id == id) {
            // Cleared first, so that End closes the pipe but reports nothing. An unknown id
            // changes nothing.
            pastes_[i].Done = nullptr;
            End(i, std::nullopt);
            return;
        }
}

void WaylandPastes::AddPollFds(std::vector<pollfd>& fds) const
{
    for (const Paste& paste : pastes_)
        fds.push_back(pollfd{paste.Fd, POLLIN, 0});
}

void WaylandPastes::Serve(Clock::time_point now)
{
    for (std::size_t i = 0; i < pastes_.size();) {
        // The outer optional is empty while the paste goes on; a set outer with an empty inner one
        // is an end without text.
        std::optional<std::optional<std::string>> ended;
        try {
            ended = Read(pastes_[i], now);
        } catch (const EOutOfMemory&) {
            outOfMemory_();
            ended.emplace(std::nullopt);
        }
        // Read has just renewed Last if anything came, so only a silent pipe gets here: last heard
        // at 100 s, it ends at 115 s.
        if (!ended && now - pastes_[i].Last >= kStalled)
            ended.emplace(std::nullopt);
        // End erases entry i and the next one moves into its place, so i advances only when the
        // paste stays.
        if (ended)
            End(i, std::move(*ended));
        else
            ++i;
    }
}

std::optional<std::optional<std::string>> WaylandPastes::Read(Paste& paste, Clock::time_point now)
{
    std::array<char, kPart> part{};
    for (;;) {
        const ssize_t got = ::read(paste.Fd, part.data(), part.size());
        if (got < 0 && errno == EINTR)
            continue;
        // The pipe is empty for now; Last stays unchanged, so the stall time keeps counting.
        if (got < 0 && errno == EAGAIN)
            return std::nullopt;
        if (got < 0)
            return std::optional<std::string>();
        paste.Last = now;
        // Closed before any byte: no text. A lone line break instead gives an empty text.
        if (got == 0 && !paste.Any)
            return std::optional<std::string>();
        paste.Any = true;
        const std::string_view bytes(part.data(), static_cast<std::size_t>(got));
        const std::size_t lineEnd = bytes.find_first_of("\r\n");
        // Asks for the whole length, not just the new part, since growing the string may move all
        // of it.
        runtime::RequireMemory(paste.Bytes.size() + bytes.size());
        // "ab\ncd" adds "ab"; without a break lineEnd is npos and the whole part is added.
        paste.Bytes.append(bytes.substr(0, lineEnd));
        if (got == 0 || lineEnd != std::string_view::npos)
            return std::optional<std::string>(paste.Latin1 ? runtime::Utf8OfLatin1(paste.Bytes)
                                                           : std::move(paste.Bytes));
    }
}

void WaylandPastes::End(std::size_t index, std::optional<std::string> text)
{
    // Taken out of the list before Done runs, so a Done that calls back in finds the paste already
    // gone.
    Paste paste = std::move(pastes_[index]);
    pastes_.erase(pastes_.begin() + static_cast<std::ptrdiff_t>(index));
    ::close(paste.Fd);
    if (paste.Done != nullptr)
        paste.Done(std::move(text));
}

} // namespace selection
