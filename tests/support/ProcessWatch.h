// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// A child process watched for a hang: a thread of the test's own reaps it as
// soon as it ends, and kills it (SIGKILL) once it has made no progress for
// the time given: no byte reported with Progress, and no growth of the file
// it writes to, if one is named. A hung program then fails its test within
// seconds, saying what was waited for, instead of at ctest's timeout; the
// pipes it held reach their end, so that the test's blocking reads return.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

#if defined(__SANITIZE_ADDRESS__)
#define MULTIPLES_WATCH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MULTIPLES_WATCH_SANITIZED 1
#endif
#endif

// How long a program may go without progress before it counts as hung: far
// above the longest pause of a sound run (the fill of the largest sequence
// before its first byte, a second or two), far below ctest's timeout.
#if defined(MULTIPLES_WATCH_SANITIZED)
inline constexpr std::chrono::seconds kHangAfter{30};
#else
inline constexpr std::chrono::seconds kHangAfter{8};
#endif

class ProcessWatch {
public:
    // Watches `pid`, a child of this process, described by `what` in the
    // failure; `file`, when not -1, is a descriptor of the regular file it
    // writes to, whose growth is progress too.
    ProcessWatch(pid_t pid, std::string what, std::chrono::milliseconds idle = kHangAfter, int file = -1)
        : pid_(pid), what_(std::move(what)), idle_(idle), file_(file), thread_([this] { Watch(); })
    {
    }
    ~ProcessWatch() { Status(); }
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;

    // The program did something: read bytes, answered.
    void Progress() noexcept { progress_.fetch_add(1, std::memory_order_relaxed); }

    // Waits for the program to end (or to be killed as hung) and returns
    // its wait status. A hang is a test failure, added here.
    int Status()
    {
        if (thread_.joinable())
            thread_.join();
        if (hung_ && !reported_) {
            reported_ = true;
            ADD_FAILURE() << what_ << ": no progress for " << idle_.count() << " ms and not ended: killed as hung";
        }
        return status_;
    }

    // Whether it was killed as hung (valid after Status).
    bool Hung() const noexcept { return hung_; }

private:
    void Watch()
    {
        using Clock = std::chrono::steady_clock;
        std::uint64_t seen = progress_.load(std::memory_order_relaxed);
        off_t size = FileSize();
        Clock::time_point last = Clock::now();
        for (;;) {
            int status = 0;
            const pid_t ended = waitpid(pid_, &status, WNOHANG);
            if (ended == pid_ || (ended < 0 && errno != EINTR)) {
                status_ = status;
                return;
            }
            const std::uint64_t now = progress_.load(std::memory_order_relaxed);
            const off_t grown = FileSize();
            if (now != seen || grown != size) {
                seen = now;
                size = grown;
                last = Clock::now();
            } else if (!hung_ && Clock::now() - last > idle_) {
                hung_ = true;
                kill(pid_, SIGKILL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    off_t FileSize() const noexcept
    {
        struct stat info {};
        return file_ >= 0 && fstat(file_, &info) == 0 ? info.st_size : 0;
    }

    const pid_t pid_;
    const std::string what_;
    const std::chrono::milliseconds idle_;
    const int file_;
    std::atomic<std::uint64_t> progress_{0};
    int status_ = 0;
    bool hung_ = false;
    bool reported_ = false;
    std::thread thread_;
};

// The exit code, or 128 + the signal that ended it, as a shell says.
inline int ShellCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace test_support
