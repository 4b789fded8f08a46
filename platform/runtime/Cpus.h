// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// How many CPUs the process may use: the number of threads worth starting
// for work that scales with cores.

#include <filesystem>
#include <optional>

namespace runtime {

// The CPU quota of the cgroups the process runs in under `root` ("/" on a
// running system; tests hand in a folder standing in for it): the tightest
// over the process's cgroup and those above it of cgroup v2's cpu.max
// ("quota period") and cgroup v1's cpu.cfs_quota_us / cpu.cfs_period_us,
// rounded up to whole CPUs (at least one). Nothing where no level has a
// quota or none can be read.
std::optional<unsigned> ReadCpuQuota(const std::filesystem::path& root);

// The CPUs of the calling thread's affinity mask (sched_getaffinity), capped
// by the cgroup quota of the running system (found once per process, read
// on each call). At least 1. Nothing is changed: the mask and the quota are
// only read.
unsigned UsableCpus() noexcept;

// UsableCpus with the quota of the cgroups under `root` (found on each call).
unsigned UsableCpus(const std::filesystem::path& root) noexcept;

} // namespace runtime
