// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Running a piece of a test in a child process whose address space may grow
// only a little: the way to make large allocations fail on demand.

#include "support/ProcessWatch.h"

#include <cstdint>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

// Current size of this process's address space, in bytes.
inline std::uint64_t AddressSpaceBytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            std::uint64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

// Runs body() in a child process whose address space may grow by only
// `headroom` bytes. Returns the child's exit status, which is body()'s
// result; 90 and up report a failure to set up or a signal (a hang is
// killed).
template <typename Body>
int InChildWithAddressSpaceLimit(std::uint64_t headroom, Body body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{AddressSpaceBytes() + headroom, RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(90);
        _exit(body());
    }
    // A body that hangs is killed (a failure) within seconds.
    const int status = ProcessWatch(pid, "the child process with a limited address space to end", kHangAfter).Status();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

} // namespace test_support
