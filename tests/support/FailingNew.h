// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The program's operator new and delete replaced, for a test that makes
// allocations fail: each allocation asks test_support::NewFails(size) first
// and, when it says so, fails (std::bad_alloc, or null for the nothrow
// form). Both are on malloc and free, so that the sanitizers see them
// paired. Included in exactly one source file of a test executable, which
// defines NewFails; the replacements are not inline, as the language wants.

#include <cstdlib>
#include <new>

namespace test_support {

// Whether the allocation of `size` bytes asked for now fails. Called for
// every allocation, on any thread: it must not allocate.
bool NewFails(std::size_t size) noexcept;

} // namespace test_support

void* operator new(std::size_t size)
{
    if (!test_support::NewFails(size))
        if (void* p = std::malloc(size != 0 ? size : 1))
            return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return test_support::NewFails(size) ? nullptr : std::malloc(size != 0 ? size : 1);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
