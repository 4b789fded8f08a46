// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Waiting for a 32-bit word to change, and waking those that wait on it: the
// kernel's futex on the word itself. std::atomic's wait on wider words goes
// through words the library shares among all waiters, where a notify may
// wake threads waiting on something else.

#include <atomic>
#include <cstdint>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace runtime {

// Sleeps while `word` holds `value` (returns at once when it does not; may
// return early: callers re-check).
inline void WaitWhileEqual(std::atomic<std::uint32_t>& word, std::uint32_t value) noexcept
{
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

// One step of a short spin before a wait: tells the processor this thread
// only waits (it yields to the other hardware thread of its core and saves
// power); nothing elsewhere.
inline void SpinPause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Wakes every thread waiting on `word`.
inline void WakeAll(std::atomic<std::uint32_t>& word) noexcept
{
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 0x7fffffff, nullptr, nullptr, 0);
}

} // namespace runtime
