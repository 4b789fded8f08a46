// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "Cpus.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sched.h>

namespace fs = std::filesystem;

namespace {

std::optional<std::string> ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return text.str();
}

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

bool Lists(std::string_view commaSeparated, std::string_view name)
{
    const std::vector<std::string_view> items = Split(commaSeparated, ',');
    return std::find(items.begin(), items.end(), name) != items.end();
}

// A whole number, with blanks and a newline around it; negative numbers
// (v1's -1, "no quota") are read as such.
std::optional<long long> Number(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// ceil(quota / period) for a positive quota and period.
std::optional<unsigned> WholeCpus(std::optional<long long> quota, std::optional<long long> period)
{
    if (!quota || !period || *quota <= 0 || *period <= 0)
        return std::nullopt;
    const long long cpus = (*quota + *period - 1) / *period;
    return static_cast<unsigned>(std::clamp<long long>(cpus, 1, 1 << 20));
}

// The folders of the process's cgroups, its own first, in one hierarchy:
// cgroup v2 (`version2`) or the v1 hierarchy with the cpu controller.
std::vector<fs::path> CgroupFolders(const fs::path& root, bool version2)
{
    std::vector<fs::path> folders;
    const std::optional<std::string> mounts = ReadFile(root / "proc/self/mountinfo");
    const std::optional<std::string> cgroups = ReadFile(root / "proc/self/cgroup");
    if (!mounts || !cgroups)
        return folders;
    fs::path mountPoint;
    std::string mountRoot;
    for (std::string_view line : Split(*mounts, '\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos)
            continue;
        const std::vector<std::string_view> fields = Split(line.substr(0, dash), ' ');
        const std::vector<std::string_view> tail = Split(line.substr(dash + 3), ' ');
        if (fields.size() < 5 || tail.size() < 3)
            continue;
        if (version2 ? tail[0] == "cgroup2" : tail[0] == "cgroup" && Lists(tail[2], "cpu")) {
            mountPoint = root / fs::path(fields[4]).relative_path();
            mountRoot = std::string(fields[3]);
            break;
        }
    }
    if (mountPoint.empty())
        return folders;
    std::optional<std::string> path;
    for (std::string_view line : Split(*cgroups, '\n')) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        if (version2 ? line.substr(0, first) == "0" && controllers.empty() : Lists(controllers, "cpu")) {
            path = std::string(line.substr(second + 1));
            break;
        }
    }
    if (!path)
        return folders;
    // A path outside what is mounted (a container that sees only its own
    // part) leaves the mount point alone.
    std::string relative = *path;
    if (mountRoot != "/") {
        relative = relative.compare(0, mountRoot.size(), mountRoot) == 0 ? relative.substr(mountRoot.size()) : "";
    }
    fs::path folder = (mountPoint / fs::path(relative).relative_path()).lexically_normal();
    const auto [end, unused] = std::mismatch(mountPoint.begin(), mountPoint.end(), folder.begin(), folder.end());
    std::error_code error;
    if (end != mountPoint.end() || !fs::is_directory(folder, error))
        folder = mountPoint;
    for (;; folder = folder.parent_path()) {
        folders.push_back(folder);
        if (folder == mountPoint || !folder.has_relative_path())
            return folders;
    }
}

struct Quotas {
    std::vector<fs::path> Version2;
    std::vector<fs::path> Version1;
};

Quotas QuotasFor(const fs::path& root)
{
    return {CgroupFolders(root, true), CgroupFolders(root, false)};
}

std::optional<unsigned> ReadQuotas(const Quotas& quotas)
{
    std::optional<unsigned> cpus;
    const auto tighten = [&cpus](std::optional<unsigned> level) {
        if (level)
            cpus = cpus ? std::min(*cpus, *level) : *level;
    };
    for (const fs::path& folder : quotas.Version2) {
        // "max 100000" where there is no quota.
        if (const std::optional<std::string> text = ReadFile(folder / "cpu.max")) {
            const std::vector<std::string_view> parts = Split(*text, ' ');
            if (parts.size() == 2)
                tighten(WholeCpus(Number(parts[0]), Number(parts[1])));
        }
    }
    for (const fs::path& folder : quotas.Version1) {
        const std::optional<std::string> quota = ReadFile(folder / "cpu.cfs_quota_us");
        const std::optional<std::string> period = ReadFile(folder / "cpu.cfs_period_us");
        if (quota && period)
            tighten(WholeCpus(Number(*quota), Number(*period)));
    }
    return cpus;
}

unsigned AffinityCpus() noexcept
{
    // Masks for up to 1024 CPUs on the stack; larger machines grow it.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    for (std::size_t count = 2048; count <= (std::size_t{1} << 16); count *= 2) {
        cpu_set_t* const dynamic = CPU_ALLOC(count);
        if (dynamic == nullptr)
            return 1;
        const std::size_t size = CPU_ALLOC_SIZE(count);
        const int got = sched_getaffinity(0, size, dynamic) == 0 ? CPU_COUNT_S(size, dynamic) : -1;
        CPU_FREE(dynamic);
        if (got > 0)
            return static_cast<unsigned>(got);
    }
    return 1;
}

} // namespace

std::optional<unsigned> ReadCpuQuota(const fs::path& root)
{
    return ReadQuotas(QuotasFor(root));
}

unsigned UsableCpus() noexcept
{
    const unsigned affinity = AffinityCpus();
    if (affinity <= 1)
        return 1;
    try {
        static const Quotas quotas = QuotasFor("/");
        if (const std::optional<unsigned> quota = ReadQuotas(quotas))
            return std::max(1u, std::min(affinity, *quota));
    } catch (...) {
        // No memory to read the files: the mask alone.
    }
    return affinity;
}
