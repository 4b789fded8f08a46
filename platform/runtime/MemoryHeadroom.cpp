// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "MemoryHeadroom.h"

#include "Failures.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace fs = std::filesystem;

namespace {

// cgroup v1 writes "no limit" as the largest page-aligned counter value;
// anything from 2^62 on is no limit in practice.
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 62;

// Files of /proc and /sys are read whole with plain reads: they are small,
// and their size is not known before reading.
std::optional<std::string> ReadFile(const fs::path& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            close(fd);
            if (got < 0)
                return std::nullopt;
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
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

std::optional<std::uint64_t> ParseNumber(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// A file holding one number; "max" (cgroup v2's "no limit") and v1's huge
// values count as no limit, as does a file that cannot be read.
std::optional<std::uint64_t> ReadLimit(const fs::path& path)
{
    const std::optional<std::string> text = ReadFile(path);
    if (!text)
        return std::nullopt;
    const std::optional<std::uint64_t> value = ParseNumber(*text);
    if (!value || *value >= kNoLimit)
        return std::nullopt;
    return value;
}

// The value of `key` in "key value" lines (memory.stat) or "Key:  value kB"
// lines (meminfo), times `unit`.
std::optional<std::uint64_t> FindKey(std::string_view text, std::string_view key, std::uint64_t unit = 1)
{
    for (std::string_view line : Split(text, '\n')) {
        if (line.size() <= key.size() || line.substr(0, key.size()) != key)
            continue;
        line.remove_prefix(key.size());
        if (line.front() != ' ' && line.front() != ':')
            continue;
        const std::size_t digits = line.find_first_not_of(": ");
        if (digits == std::string_view::npos)
            return std::nullopt;
        line = line.substr(digits);
        if (const std::optional<std::uint64_t> value = ParseNumber(line.substr(0, line.find(' '))))
            return *value * unit;
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ReadKey(const fs::path& path, std::string_view key)
{
    const std::optional<std::string> text = ReadFile(path);
    return text ? FindKey(*text, key) : std::nullopt;
}

bool Lists(std::string_view commaSeparated, std::string_view name)
{
    for (std::string_view item : Split(commaSeparated, ','))
        if (item == name)
            return true;
    return false;
}

std::uint64_t Less(std::uint64_t a, std::uint64_t b) noexcept
{
    return a > b ? a - b : 0;
}

void Tighten(std::optional<std::uint64_t>& headroom, std::uint64_t value) noexcept
{
    headroom = headroom ? std::min(*headroom, value) : value;
}

// A mounted cgroup hierarchy: where it is mounted, and which cgroup the
// mount's root is (not "/" inside some containers).
struct Hierarchy {
    fs::path MountPoint;
    std::string Root;
};

// From /proc/self/mountinfo: the cgroup v2 mount (`version2`) or the cgroup
// v1 mount with the memory controller.
std::optional<Hierarchy> FindHierarchy(const fs::path& root, bool version2)
{
    const std::optional<std::string> text = ReadFile(root / "proc/self/mountinfo");
    if (!text)
        return std::nullopt;
    for (std::string_view line : Split(*text, '\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const std::size_t dash = line.find(" - ");
        if (dash == std::string_view::npos)
            continue;
        const std::vector<std::string_view> fields = Split(line.substr(0, dash), ' ');
        const std::vector<std::string_view> tail = Split(line.substr(dash + 3), ' ');
        if (fields.size() < 5 || tail.size() < 3)
            continue;
        const bool matches = version2 ? tail[0] == "cgroup2" : tail[0] == "cgroup" && Lists(tail[2], "memory");
        if (matches)
            return Hierarchy{root / fs::path(fields[4]).relative_path(), std::string(fields[3])};
    }
    return std::nullopt;
}

// The process's cgroup in the v2 hierarchy ("0::path") or the v1 memory
// hierarchy ("n:...memory...:path"), from /proc/self/cgroup.
std::optional<std::string> CgroupPath(const fs::path& root, bool version2)
{
    const std::optional<std::string> text = ReadFile(root / "proc/self/cgroup");
    if (!text)
        return std::nullopt;
    for (std::string_view line : Split(*text, '\n')) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos)
            continue;
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const bool matches =
            version2 ? line.substr(0, first) == "0" && controllers.empty() : Lists(controllers, "memory");
        if (matches)
            return std::string(line.substr(second + 1));
    }
    return std::nullopt;
}

// The folder of the process's cgroup in a mounted hierarchy; the mount point
// itself when the path lies outside what is mounted (a container that sees
// only its own part).
fs::path CgroupFolder(const Hierarchy& hierarchy, const std::string& path)
{
    std::string relative = path;
    if (hierarchy.Root != "/") {
        if (path.compare(0, hierarchy.Root.size(), hierarchy.Root) != 0)
            return hierarchy.MountPoint;
        relative = path.substr(hierarchy.Root.size());
    }
    const fs::path folder = (hierarchy.MountPoint / fs::path(relative).relative_path()).lexically_normal();
    const auto [end, unused] = std::mismatch(hierarchy.MountPoint.begin(), hierarchy.MountPoint.end(), folder.begin(),
                                             folder.end());
    std::error_code error;
    if (end != hierarchy.MountPoint.end() || !fs::is_directory(folder, error))
        return hierarchy.MountPoint;
    return folder;
}

// A memory cgroup whose limits bind the process.
struct Cgroup {
    fs::path Folder;
    bool Version2;
};

// Every cgroup from the process's up to the hierarchy's mount point.
void AddCgroups(const fs::path& root, bool version2, std::vector<Cgroup>& cgroups)
{
    const std::optional<Hierarchy> hierarchy = FindHierarchy(root, version2);
    const std::optional<std::string> path = CgroupPath(root, version2);
    if (!hierarchy || !path)
        return;
    for (fs::path folder = CgroupFolder(*hierarchy, *path);; folder = folder.parent_path()) {
        cgroups.push_back({folder, version2});
        if (folder == hierarchy->MountPoint || !folder.has_relative_path())
            return;
    }
}

// Where the limits are: found once, since a process stays in its cgroup.
struct Plan {
    fs::path Meminfo;
    std::vector<Cgroup> Cgroups;
};

Plan PlanFor(const fs::path& root)
{
    Plan plan{root / "proc/meminfo", {}};
    AddCgroups(root, true, plan.Cgroups);
    AddCgroups(root, false, plan.Cgroups);
    return plan;
}

// The limits of one cgroup less what it holds. Its usage is read only where
// it has a limit: most levels have none.
void TightenBy(const Cgroup& cgroup, std::optional<std::uint64_t>& headroom)
{
    static constexpr const char* kVersion2Limits[] = {"memory.max", "memory.high"};
    static constexpr const char* kVersion1Limits[] = {"memory.limit_in_bytes"};
    const std::span<const char* const> limits =
        cgroup.Version2 ? std::span<const char* const>(kVersion2Limits) : std::span<const char* const>(kVersion1Limits);
    std::optional<std::uint64_t> held;
    for (const char* file : limits) {
        const std::optional<std::uint64_t> limit = ReadLimit(cgroup.Folder / file);
        if (!limit)
            continue;
        if (!held) {
            const std::optional<std::uint64_t> usage =
                ReadLimit(cgroup.Folder / (cgroup.Version2 ? "memory.current" : "memory.usage_in_bytes"));
            if (!usage)
                return;
            const char* const inactive = cgroup.Version2 ? "inactive_file" : "total_inactive_file";
            held = Less(*usage, ReadKey(cgroup.Folder / "memory.stat", inactive).value_or(0));
        }
        Tighten(headroom, Less(*limit, *held));
    }
}

std::optional<std::uint64_t> ReadPlan(const Plan& plan)
{
    std::optional<std::uint64_t> headroom;
    const std::optional<std::string> meminfo = ReadFile(plan.Meminfo);
    if (const auto available = meminfo ? FindKey(*meminfo, "MemAvailable", 1024) : std::nullopt) {
        std::uint64_t system = *available;
        if (FindKey(*meminfo, "SwapTotal", 1024).value_or(0) > 0)
            system += FindKey(*meminfo, "SwapFree", 1024).value_or(0);
        Tighten(headroom, system);
    }
    for (const Cgroup& cgroup : plan.Cgroups)
        TightenBy(cgroup, headroom);
    return headroom;
}

} // namespace

std::optional<std::uint64_t> ReadMemoryHeadroom(const fs::path& root)
{
    return ReadPlan(PlanFor(root));
}

std::optional<std::uint64_t> SystemMemoryHeadroom()
{
    static const Plan plan = PlanFor("/");
    return ReadPlan(plan);
}

void RequireMemory(std::uint64_t bytes, const MemoryHeadroomSource& source)
{
    if (bytes < kCheckedNeed)
        return;
    const std::optional<std::uint64_t> headroom = source();
    if (headroom && (*headroom < kMemoryMargin || bytes > *headroom - kMemoryMargin))
        throw EOutOfMemory();
}
