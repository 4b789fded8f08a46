// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Reading the process's limits from /proc and /sys: small files read whole,
// and the cgroups the process runs in. Only read, never changed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

// A file of /proc or /sys read whole with plain reads (their size is not
// known before reading); nothing when it cannot be opened or read.
std::optional<std::string> ReadSystemFile(const std::filesystem::path& path);

// `text` cut at every `separator`; the parts view `text`.
std::vector<std::string_view> SplitText(std::string_view text, char separator);

// Whether the comma-separated list names `name`.
bool ListsName(std::string_view commaSeparated, std::string_view name);

// The folders of the process's cgroups under `root` ("/" on a running
// system; tests hand in a folder standing in for it), its own first, then
// each one above it up to the hierarchy's mount point: in cgroup v2
// or in the v1 hierarchy that has `controller`. Found from
// /proc/self/mountinfo and /proc/self/cgroup; a cgroup path outside what is
// mounted (a container that sees only its own part) gives the mount point
// alone. Empty where the hierarchy is not mounted or the files cannot be
// read.
enum class CgroupVersion : bool { V1, V2 };
std::vector<std::filesystem::path> CgroupFolders(const std::filesystem::path& root, CgroupVersion version,
                                                 std::string_view controller);

} // namespace runtime
