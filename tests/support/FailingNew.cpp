// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The replaced operator new and delete (support/FailingNew.h), on malloc and
// free, so that the sanitizers see them paired.

#include "support/FailingNew.h"

#include <cstdlib>
#include <new>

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
