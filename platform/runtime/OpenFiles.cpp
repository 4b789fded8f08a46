// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/OpenFiles.h"

#include <dirent.h>
#include <sys/resource.h>

#include <cstdint>

namespace runtime::openfiles {

void RaiseSoftLimit() noexcept
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    (void)setrlimit(RLIMIT_NOFILE, &limit);
}

std::size_t Free() noexcept
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    // An unlimited soft limit is bounded all the same: by the kernel's
    // nr_open, far above any count here.
    const std::uint64_t most = limit.rlim_cur == RLIM_INFINITY ? std::uint64_t{1} << 30 : limit.rlim_cur;
    std::uint64_t open = kUncounted;
    if (DIR* dir = opendir("/proc/self/fd")) {
        open = 0;
        while (const dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                ++open;
        // The directory's own descriptor was counted, and is closed now.
        closedir(dir);
        open = open > 0 ? open - 1 : 0;
    }
    return open < most ? static_cast<std::size_t>(most - open) : 0;
}

} // namespace runtime::openfiles
