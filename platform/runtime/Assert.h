// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once

// MULTIPLES_ASSERT(condition): a documented precondition, checked where the
// build checks them (the sanitizer and fuzz builds, MULTIPLES_ASSERTIONS=1)
// and compiled out elsewhere. A precondition that does not hold is a fault
// of the caller, never a stranger's input: that is checked and refused in
// every build. A failed one prints where and what, then aborts, so that the
// sanitizer's report and the fuzzer's crash file name the call.

#if defined(MULTIPLES_ASSERTIONS) && MULTIPLES_ASSERTIONS

namespace runtime {
[[noreturn]] void AssertionFailed(const char* condition, const char* file, int line, const char* function) noexcept;
} // namespace runtime

#define MULTIPLES_ASSERT(condition)                                                                                    \
    ((condition) ? static_cast<void>(0) : ::runtime::AssertionFailed(#condition, __FILE__, __LINE__, __func__))

#else

// Not evaluated, still compiled: the condition keeps naming what exists.
#define MULTIPLES_ASSERT(condition) static_cast<void>(sizeof((condition) ? 1 : 0))

#endif
