// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Output faults for multiples-cli, preloaded into it by the tests
// (LD_PRELOAD): every call that writes to standard output (write, writev,
// vmsplice, splice) is counted, and the one numbered
// MULTIPLES_FAULT_FAIL_CALL (from 1) fails once with EIO without writing
// anything; the calls after it go through as they would. At exit the count
// is written to the file MULTIPLES_FAULT_REPORT when it is set.

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

std::atomic<long> calls{0};

long FailAt()
{
    static const long at = [] {
        const char* value = std::getenv("MULTIPLES_FAULT_FAIL_CALL");
        return value != nullptr ? std::atol(value) : 0L;
    }();
    return at;
}

// Whether this call to standard output is the one to fail.
bool Fails(int fd)
{
    if (fd != STDOUT_FILENO)
        return false;
    const long number = calls.fetch_add(1) + 1;
    if (number != FailAt())
        return false;
    errno = EIO;
    return true;
}

template <class Function>
Function* Next(const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void Report()
{
    const char* path = std::getenv("MULTIPLES_FAULT_REPORT");
    if (path == nullptr)
        return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%ld\n", calls.load());
    static auto* const real = Next<ssize_t(int, const void*, size_t)>("write");
    if (length > 0)
        (void)real(fd, text, static_cast<size_t>(length));
    close(fd);
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t count)
{
    static auto* const real = Next<ssize_t(int, const void*, size_t)>("write");
    return Fails(fd) ? -1 : real(fd, data, count);
}

ssize_t writev(int fd, const iovec* parts, int count)
{
    static auto* const real = Next<ssize_t(int, const iovec*, int)>("writev");
    return Fails(fd) ? -1 : real(fd, parts, count);
}

ssize_t vmsplice(int fd, const iovec* parts, size_t count, unsigned int flags)
{
    static auto* const real = Next<ssize_t(int, const iovec*, size_t, unsigned int)>("vmsplice");
    return Fails(fd) ? -1 : real(fd, parts, count, flags);
}

ssize_t splice(int in, loff_t* inOffset, int out, loff_t* outOffset, size_t length, unsigned int flags)
{
    static auto* const real = Next<ssize_t(int, loff_t*, int, loff_t*, size_t, unsigned int)>("splice");
    return Fails(out) ? -1 : real(in, inOffset, out, outOffset, length, flags);
}

} // extern "C"
