// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Threads for work shared among cores, started without the heap: a
// std::thread's start state is freed by the new thread, whose first free
// gives it a malloc arena of its own (a 128 MiB mapping made under the
// address-space lock, queued behind the other threads' page faults). Their
// stacks are small, so that the C library keeps them for the next crew and
// a process under an address-space limit (ulimit -v) can still start some.

#include <array>
#include <cstddef>

#include <pthread.h>

namespace runtime {

class Crew {
public:
    // What each member runs: `index` from 1 (the starting thread is 0).
    using Work = void (*)(void* context, unsigned index) noexcept;
    static constexpr unsigned kMaxMembers = 255;

    Crew() = default;
    ~Crew() { Join(); }
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;

    // Starts up to `count` members (at most kMaxMembers) running `work`;
    // stops at the first that cannot be started (no memory for its stack,
    // no threads left). Returns how many run.
    unsigned Start(unsigned count, Work work, void* context) noexcept;

    // Waits for every member to return.
    void Join() noexcept;

private:
    struct Member {
        pthread_t thread{};
        Work work = nullptr;
        void* context = nullptr;
        unsigned index = 0;
    };
    static void* Run(void* member) noexcept;

    std::array<Member, kMaxMembers> members_{};
    unsigned started_ = 0;
};

} // namespace runtime
