// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/Assert.h"

#include <cstdio>
#include <cstdlib>

#if defined(MULTIPLES_ASSERTIONS) && MULTIPLES_ASSERTIONS

namespace runtime {

// Reached through MULTIPLES_ASSERT only when its condition is false; being declared noreturn, it
// must not come back to the caller.
void AssertionFailed(const char* condition, const char* file, int line, const char* function) noexcept
{
    std::fprintf(stderr, "%s:%d: %s: precondition failed: %s\n", file, line, function, condition);
    // Flushed before the abort, which need not flush streams itself.
    std::fflush(stderr);
    std::abort();
}

} // namespace runtime

#endif
