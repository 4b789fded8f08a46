// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Threads that cannot be started, on demand: a library of the tests' own
// that stands before the C library's pthread_create, linked into a test
// executable (which calls MultiplesFailThreadsFrom) or preloaded into a
// program (LD_PRELOAD, MULTIPLES_FAULT_FAIL_THREAD in its environment).
// Every pthread_create call is counted; the one numbered N (from 1) and
// every later one fail with EAGAIN, as when no thread is left, without
// starting anything. 0, or nothing set: none fails.

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include "support/FailingThreads.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <dlfcn.h>
#include <pthread.h>

namespace {

std::atomic<long> calls{0};
std::atomic<long> failFrom{-1}; // -1: not read from the environment yet

long FailFrom()
{
    long from = failFrom.load();
    if (from < 0) {
        const char* value = std::getenv("MULTIPLES_FAULT_FAIL_THREAD");
        from = value != nullptr ? std::atol(value) : 0L;
        long unset = -1;
        failFrom.compare_exchange_strong(unset, from);
        from = failFrom.load();
    }
    return from;
}

} // namespace

extern "C" {

void MultiplesFailThreadsFrom(long call)
{
    calls.store(0);
    failFrom.store(call);
}

long MultiplesThreadCalls()
{
    return calls.load();
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument)
{
    using Create = int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static auto* const real = reinterpret_cast<Create*>(dlsym(RTLD_NEXT, "pthread_create"));
    const long number = calls.fetch_add(1) + 1;
    const long from = FailFrom();
    if (from > 0 && number >= from)
        return EAGAIN;
    return real(thread, attributes, start, argument);
}

} // extern "C"
