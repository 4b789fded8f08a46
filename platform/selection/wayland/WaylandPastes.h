// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The pastes of the edits' Wayland owner in progress: another program's
// text read from the pipe the compositor handed it, on the owner's thread;
// plain C++ on POSIX file descriptors, no window library.
//
// What comes is data from a stranger: the memory for each part is had
// before it is taken (else the paste ends without text and the
// out-of-memory handler is called), the first line break ends the paste
// (the field keeps the first line), and one that brings nothing for
// kStalled is given up. A pipe closed before its first byte brings no text
// (weston closes the pipe of any offer but the newest of a source). At most
// kMostPastes run; a newer one ends the oldest. Each descriptor is closed
// on every path.

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace selection {

class WaylandPastes {
public:
    using Clock = std::chrono::steady_clock;
    // The text (UTF-8), or nothing; called on the owner's thread.
    using Done = std::function<void(std::optional<std::string> text)>;

    static constexpr std::size_t kMostPastes = 4;
    static constexpr auto kStalled = std::chrono::seconds(15);
    // Read from a pipe at a time.
    static constexpr std::size_t kPart = std::size_t{64} * 1024;

    explicit WaylandPastes(std::function<void()> outOfMemory) : outOfMemory_(std::move(outOfMemory)) {}
    WaylandPastes(const WaylandPastes&) = delete;
    WaylandPastes& operator=(const WaylandPastes&) = delete;
    ~WaylandPastes();

    // Reads paste `id` from `fd` (non-blocking; taken over), ISO 8859-1
    // when `latin1`, else UTF-8.
    void Start(std::uint64_t id, int fd, bool latin1, Done done, Clock::time_point now);
    // Ends paste `id` without calling its done.
    void Cancel(std::uint64_t id);
    // Reads what the pipes hold, and ends the pastes that are done or
    // stalled.
    void Serve(Clock::time_point now);
    void AddPollFds(std::vector<pollfd>& fds) const;
    std::size_t Count() const noexcept { return pastes_.size(); }

private:
    struct Paste {
        std::uint64_t Id = 0;
        int Fd = -1;
        bool Latin1 = false;
        // Whether any byte came.
        bool Any = false;
        WaylandPastes::Done Done;
        std::string Bytes;
        Clock::time_point Last;
    };

    // Nothing while the paste goes on; else its end: the text, or none.
    static std::optional<std::optional<std::string>> Read(Paste& paste, Clock::time_point now);
    void End(std::size_t index, std::optional<std::string> text);

    std::function<void()> outOfMemory_;
    std::vector<Paste> pastes_;
};

} // namespace selection
