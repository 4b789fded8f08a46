// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The CPUs the process may use: the cgroup quota read from a folder standing
// in for /proc and /sys/fs/cgroup, and the affinity mask of the calling
// thread.

#include "runtime/Cpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// In mountinfo the fourth field is the mount's root, the fifth is where it is mounted, and the
// file system type follows the lone dash. The cgroup2 line here means that cgroup /user.slice has
// its files in sys/fs/cgroup/user.slice below the test's root.
const std::string kMountsV2 =
    "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
// Version 1 mounts controllers separately, so the line for cpu has to be told from the memory one
// by its options. The tmpfs line holds no cgroup files at all.
const std::string kMountsV1 =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
// A container that sees only its own part of the v1 cpu hierarchy.
const std::string kMountsV1Container = "33 32 0:30 /docker/abc /sys/fs/cgroup/cpu ro,relatime - cgroup cgroup rw,cpu\n";

// One tree of files to lay out under an empty root, and the CPU count that must be read from it.
struct Case {
    const char* Name;
    std::map<std::string, std::string> Files; // path below the root -> contents
    // Nothing: no level sets a quota that counts.
    std::optional<unsigned> Cpus;
};

TEST(ReadCpuQuota, TheTightestLevelRoundedUpToWholeCpus)
{
    const std::string slice = "sys/fs/cgroup/user.slice/";
    const std::string app = "sys/fs/cgroup/user.slice/app.scope/";
    const std::string v1 = "sys/fs/cgroup/cpu,cpuacct/batch/job/";
    // A level allows quota divided by period, rounded up, and the smallest level wins:
    // 250000/100000 is 2.5, so 3; 20000/100000 is 0.2, so 1, although the slice above allows 4. In
    // the container case the mount's root equals the process's cgroup, so the files lie directly
    // in the mount point.
    const Case cases[] = {
        {"nothing readable", {}, std::nullopt},
        {"v2 without a quota",
         {{"proc/self/mountinfo", kMountsV2},
          {"proc/self/cgroup", "0::/user.slice\n"},
          {slice + "cpu.max", "max 100000\n"}},
         std::nullopt},
        {"v2 nested: the tighter level above holds",
         {{"proc/self/mountinfo", kMountsV2},
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {slice + "cpu.max", "250000 100000\n"},
          {app + "cpu.max", "max 100000\n"}},
         3},
        {"v2: one CPU and a half is two threads",
         {{"proc/self/mountinfo", kMountsV2},
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {app + "cpu.max", "150000 100000\n"}},
         2},
        {"v2: less than one CPU is one",
         {{"proc/self/mountinfo", kMountsV2},
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {slice + "cpu.max", "400000 100000\n"},
          {app + "cpu.max", "20000 100000\n"}},
         1},
        {"v1: quota -1 is none, the level below binds",
         {{"proc/self/mountinfo", kMountsV1},
          {"proc/self/cgroup", "4:memory:/\n3:cpu,cpuacct:/batch/job\n"},
          {"sys/fs/cgroup/cpu,cpuacct/batch/cpu.cfs_quota_us", "-1\n"},
          {"sys/fs/cgroup/cpu,cpuacct/batch/cpu.cfs_period_us", "100000\n"},
          {v1 + "cpu.cfs_quota_us", "400000\n"},
          {v1 + "cpu.cfs_period_us", "100000\n"}},
         4},
        {"v1 in a container: the mount's root is its cgroup",
         {{"proc/self/mountinfo", kMountsV1Container},
          {"proc/self/cgroup", "3:cpu:/docker/abc\n"},
          {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "200000\n"},
          {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
         2},
        {"unreadable numbers are left out",
         {{"proc/self/mountinfo", kMountsV2},
          {"proc/self/cgroup", "0::/user.slice\n"},
          {slice + "cpu.max", "lots 100000\n"}},
         std::nullopt},
        {"a zero period is left out",
         {{"proc/self/mountinfo", kMountsV2},
          {"proc/self/cgroup", "0::/user.slice\n"},
          {slice + "cpu.max", "100000 0\n"}},
         std::nullopt},
    };
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path base = fs::path(testing::TempDir()) / ("cpus-" + std::to_string(getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts each case from nothing; a cpu.max left by the case before would otherwise be read
        // as part of this one.
        fs::remove_all(base);
        fs::create_directories(base / "proc/self");
        for (const auto& [path, contents] : c.Files) {
            // An ofstream creates the file but not its folders, so these come first.
            fs::create_directories((base / path).parent_path());
            // The temporary stream is closed at the end of this statement, so the contents are on
            // disk before the quota is read.
            std::ofstream(base / path) << contents;
        }
        EXPECT_EQ(runtime::ReadCpuQuota(base), c.Cpus);
    }
    fs::remove_all(base);
}

// A thread confined to some CPUs counts those, and one confined to one CPU
// counts one: no more threads are started than it may run.
TEST(UsableCpus, FollowsTheAffinityMask)
{
    // The mask this thread starts with; pid 0 means the calling thread. The CPUs to pin to are
    // picked from it further down.
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    // The machine running the test may have a real quota, so every expectation is capped by it.
    // Without one, 1 << 20 stands for no limit: it is above any count a cpu_set_t can hold, so the
    // mask decides.
    const unsigned quota = runtime::ReadCpuQuota("/").value_or(1u << 20);
    EXPECT_EQ(runtime::UsableCpus(), std::min<unsigned>(static_cast<unsigned>(CPU_COUNT(&all)), quota));

    // The pinning is done in a thread of its own and ends with it, leaving the mask of the test's
    // main thread as it was for later tests.
    std::thread([&] {
        for (const int want : {1, 2}) {
            cpu_set_t some;
            CPU_ZERO(&some);
            int taken = 0;
            // Takes the lowest CPUs that the starting mask allows, not simply 0 and 1: from a mask
            // of 2, 5 and 7, two wanted gives 2 and 5.
            for (std::size_t cpu = 0; cpu < CPU_SETSIZE && taken < want; ++cpu) {
                if (CPU_ISSET(cpu, &all)) {
                    CPU_SET(cpu, &some);
                    ++taken;
                }
            }
            // With a single CPU allowed, the round for two cannot be set up and is passed over.
            if (taken < want)
                continue;
            ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof some, &some), 0);
            EXPECT_EQ(runtime::UsableCpus(), std::min<unsigned>(static_cast<unsigned>(want), quota)) << want;
        }
    }).join();
}

// The quota and the mask together: the tighter of them, whichever it is.
// A thread pinned to two CPUs, under stand-in cgroups.
TEST(UsableCpus, TheTighterOfTheMaskAndTheQuota)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    // The rows expect 2 wherever the mask is the tighter limit, which a single CPU could never
    // give.
    if (CPU_COUNT(&all) < 2)
        GTEST_SKIP() << "needs two CPUs to pin a thread to";
    struct Row {
        const char* Name;
        const char* CpuMax; // nullptr: no cpu.max at all
        unsigned Cpus;
    };
    // The thread is pinned to two CPUs throughout, so 400000/100000 gives min(4, 2) = 2 and
    // 100000/100000 gives min(1, 2) = 1.
    const Row rows[] = {
        {"a quota above the mask", "400000 100000\n", 2},
        {"a quota below the mask", "100000 100000\n", 1},
        {"no quota", "max 100000\n", 2},
        {"no cgroup files", nullptr, 2},
    };
    const fs::path base = fs::path(testing::TempDir()) / ("cpus-cap-" + std::to_string(getpid()));
    std::thread([&] {
        cpu_set_t two;
        CPU_ZERO(&two);
        int taken = 0;
        for (std::size_t cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof two, &two), 0);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.Name);
            fs::remove_all(base);
            fs::create_directories(base / "proc/self");
            // Made for every row, so that the last one has the cgroup's folder but no files to
            // read in it.
            fs::create_directories(base / "sys/fs/cgroup/app.scope");
            // Null leaves out mountinfo and the cgroup file as well, not just cpu.max.
            if (row.CpuMax != nullptr) {
                std::ofstream(base / "proc/self/mountinfo") << kMountsV2;
                std::ofstream(base / "proc/self/cgroup") << "0::/app.scope\n";
                std::ofstream(base / "sys/fs/cgroup/app.scope/cpu.max") << row.CpuMax;
            }
            EXPECT_EQ(runtime::UsableCpus(base), row.Cpus);
        }
    }).join();
    // Only after the join, as the thread works in this folder through a reference.
    fs::remove_all(base);
}

} // namespace
