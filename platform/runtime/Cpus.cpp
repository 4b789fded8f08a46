// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/Cpus.h"

#include "runtime/Cgroups.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <sched.h>

namespace runtime {

namespace fs = std::filesystem;

namespace {

// A whole number, with blanks and a newline around it; negative numbers
// (v1's -1, "no quota") are read as such.
std::optional<long long> Number(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    // Tabs are not trimmed, so they make the parse below fail.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must use up the whole text: "max", "12x" and a number too large for long long all
    // give nothing.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// ceil(quota / period) for a positive quota and period.
std::optional<unsigned> WholeCpus(std::optional<long long> quota, std::optional<long long> period)
{
    // A v1 quota of -1 ends here, as does a "max" that Number could not read, so neither counts as
    // a limit.
    if (!quota || !period || *quota <= 0 || *period <= 0)
        return std::nullopt;
    // Adding period - 1 rounds up: 150000 over 100000 gives 249999 / 100000 = 2. The clamp keeps
    // the result within unsigned for the cast.
    const long long cpus = (*quota + *period - 1) / *period;
    return static_cast<unsigned>(std::clamp<long long>(cpus, 1, 1 << 20));
}

// The folders are held apart from their values, so that UsableCpus can find them once and still
// read the quotas afresh.
struct Quotas {
    std::vector<fs::path> Version2;
    std::vector<fs::path> Version1;
};

Quotas QuotasFor(const fs::path& root)
{
    return {CgroupFolders(root, CgroupVersion::V2, "cpu"), CgroupFolders(root, CgroupVersion::V1, "cpu")};
}

std::optional<unsigned> ReadQuotas(const Quotas& quotas)
{
    std::optional<unsigned> cpus;
    // An empty level leaves the result alone; otherwise the smallest one wins, whichever cgroup
    // version it came from.
    const auto tighten = [&cpus](std::optional<unsigned> level) {
        if (level)
            cpus = cpus ? std::min(*cpus, *level) : *level;
    };
    for (const fs::path& folder : quotas.Version2) {
        // "max 100000" where there is no quota.
        if (const std::optional<std::string> text = ReadSystemFile(folder / "cpu.max")) {
            const std::vector<std::string_view> parts = SplitText(*text, ' ');
            if (parts.size() == 2)
                tighten(WholeCpus(Number(parts[0]), Number(parts[1])));
        }
    }
    for (const fs::path& folder : quotas.Version1) {
        const std::optional<std::string> quota = ReadSystemFile(folder / "cpu.cfs_quota_us");
        const std::optional<std::string> period = ReadSystemFile(folder / "cpu.cfs_period_us");
        if (quota && period)
            tighten(WholeCpus(Number(*quota), Number(*period)));
    }
    return cpus;
}

unsigned AffinityCpus() noexcept
{
    // Masks for up to 1024 CPUs on the stack; larger machines grow it.
    cpu_set_t set;
    // Pid 0 means the calling thread. The call fails when the kernel's mask is larger than the
    // set, which leads to the loop below.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    for (std::size_t count = 2048; count <= (std::size_t{1} << 16); count *= 2) {
        cpu_set_t* const dynamic = CPU_ALLOC(count);
        if (dynamic == nullptr)
            return 1;
        const std::size_t size = CPU_ALLOC_SIZE(count);
        // The bits are counted before the set is freed; -1 marks a failed call, so the next larger
        // size is tried.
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

namespace {

// The mask's CPUs, capped by the quota the cgroups under `quotas()` set.
template <typename QuotasOf>
unsigned CappedCpus(const QuotasOf& quotas) noexcept
{
    const unsigned affinity = AffinityCpus();
    if (affinity <= 1)
        return 1;
    try {
        if (const std::optional<unsigned> quota = ReadQuotas(quotas()))
            return std::max(1u, std::min(affinity, *quota));
    } catch (...) {
        // No memory to read the files: the mask alone.
    }
    return affinity;
}

} // namespace

unsigned UsableCpus() noexcept
{
    return CappedCpus([]() -> const Quotas& {
        static const Quotas quotas = QuotasFor("/");
        return quotas;
    });
}

unsigned UsableCpus(const fs::path& root) noexcept
{
    return CappedCpus([&root] { return QuotasFor(root); });
}

} // namespace runtime
