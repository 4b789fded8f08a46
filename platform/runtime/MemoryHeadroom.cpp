// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/MemoryHeadroom.h"

#include "runtime/Cgroups.h"
#include "runtime/Failures.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace runtime {

namespace fs = std::filesystem;

namespace {

// cgroup v1 writes "no limit" as the largest page-aligned counter value;
// anything from 2^62 on is no limit in practice.
constexpr std::uint64_t kNoLimit = std::uint64_t{1} << 62;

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
    const std::optional<std::string> text = ReadSystemFile(path);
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
    for (std::string_view line : SplitText(text, '\n')) {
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
    const std::optional<std::string> text = ReadSystemFile(path);
    return text ? FindKey(*text, key) : std::nullopt;
}

std::uint64_t Less(std::uint64_t a, std::uint64_t b) noexcept
{
    return a > b ? a - b : 0;
}

void Tighten(std::optional<std::uint64_t>& headroom, std::uint64_t value) noexcept
{
    headroom = headroom ? std::min(*headroom, value) : value;
}

// A memory cgroup whose limits bind the process.
struct Cgroup {
    fs::path Folder;
    bool Version2;
};

// Every cgroup from the process's up to the hierarchy's mount point.
void AddCgroups(const fs::path& root, CgroupVersion version, std::vector<Cgroup>& cgroups)
{
    for (fs::path& folder : CgroupFolders(root, version, "memory"))
        cgroups.push_back({std::move(folder), version == CgroupVersion::V2});
}

// Where the limits are: found once, since a process stays in its cgroup.
struct Plan {
    fs::path Meminfo;
    std::vector<Cgroup> Cgroups;
};

Plan PlanFor(const fs::path& root)
{
    Plan plan{root / "proc/meminfo", {}};
    AddCgroups(root, CgroupVersion::V2, plan.Cgroups);
    AddCgroups(root, CgroupVersion::V1, plan.Cgroups);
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
    const std::optional<std::string> meminfo = ReadSystemFile(plan.Meminfo);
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

} // namespace runtime
