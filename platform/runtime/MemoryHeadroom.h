// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// How much more memory the process can be given without being killed for it.
//
// On Linux the kernel hands out address space freely (overcommit) and only
// finds out at the first touch of a page whether memory is there; when it is
// not, the OOM killer ends a process instead of an allocation failing. Large
// buffers whose size is known in advance are therefore checked against what
// the system says is left before they are obtained, so that running short is
// reported as EOutOfMemory like any failed allocation.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace runtime {

// The bytes the process can still obtain, as far as the system under `root`
// tells (root is "/" on a running system; tests hand in a folder standing in
// for it): the tightest of
// - each memory cgroup limit on the process's path up the hierarchy, less what
//   the cgroup holds beyond its inactive file cache (which the kernel drops
//   before it kills): cgroup v2's memory.max and memory.high less
//   memory.current, cgroup v1's memory.limit_in_bytes less
//   memory.usage_in_bytes;
// - the system's MemAvailable, with SwapFree added where swap is on.
// Nothing when none of them can be read. Files that are missing or cannot be
// read or parsed are left out.
std::optional<std::uint64_t> ReadMemoryHeadroom(const std::filesystem::path& root);

// ReadMemoryHeadroom of the running system.
std::optional<std::uint64_t> SystemMemoryHeadroom();

// Where a headroom figure comes from: the running system, or a test's own.
using MemoryHeadroomSource = std::function<std::optional<std::uint64_t>()>;

// Memory kept free beyond any need, for everything else the process does.
inline constexpr std::uint64_t kMemoryMargin = std::uint64_t{64} << 20;
// Needs below this are not checked: they read no file, and the margin covers
// them.
inline constexpr std::uint64_t kCheckedNeed = std::uint64_t{16} << 20;

// Throws EOutOfMemory when `bytes` (from kCheckedNeed on) and the margin do
// not fit in the headroom `source` tells. An unknown headroom lets every need
// through, as an allocation would be tried then.
void RequireMemory(std::uint64_t bytes, const MemoryHeadroomSource& source = SystemMemoryHeadroom);

} // namespace runtime
