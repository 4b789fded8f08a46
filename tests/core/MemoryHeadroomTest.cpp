// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The memory headroom read from a folder standing in for /proc and
// /sys/fs/cgroup, the check against it, and the search failing by it before it
// touches anything.

#include "runtime/Failures.h"
#include "runtime/MemoryHeadroom.h"
#include "search/Search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = KiB << 10;
constexpr std::uint64_t GiB = MiB << 10;

// MemTotal and MemFree are fixed at values that differ from MemAvailable, so a reader taking
// either line instead fails "no cgroup, no swap", which expects 1000 KiB and not 100000. The
// default swap total of 0 stands for swap switched off.
std::string Meminfo(std::uint64_t availableKiB, std::uint64_t swapTotalKiB = 0, std::uint64_t swapFreeKiB = 0)
{
    return "MemTotal:       25000000 kB\nMemFree:          100000 kB\nMemAvailable:   " + std::to_string(availableKiB) +
           " kB\nSwapCached:            0 kB\nSwapTotal:      " + std::to_string(swapTotalKiB) +
           " kB\nSwapFree:       " + std::to_string(swapFreeKiB) + " kB\n";
}

const std::string kMountsV2 =
    "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
const std::string kMountsV1 =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
// A container that sees only its own part of the v1 memory hierarchy.
const std::string kMountsV1Container =
    "36 32 0:33 /docker/abc /sys/fs/cgroup/memory ro,relatime - cgroup cgroup rw,memory\n";
// 2^63 - 4096: as a limit it leaves far more than any other level, even after a usage of 1 GiB is
// taken off, so it never decides the minimum.
const std::string kNoLimitV1 = "9223372036854771712\n";

std::string N(std::uint64_t value)
{
    return std::to_string(value) + "\n";
}

struct Case {
    const char* Name;
    std::map<std::string, std::string> Files; // path below the root -> contents
    std::vector<std::string> Folders;         // folders standing where a file is expected
    // Empty when no source gave a figure. That is not the same as 0, which is a known answer: a
    // cgroup at or over its limit.
    std::optional<std::uint64_t> Headroom;
};

std::vector<Case> Cases()
{
    const std::string app = "sys/fs/cgroup/user.slice/app.scope/";
    const std::string slice = "sys/fs/cgroup/user.slice/";
    const std::string v1 = "sys/fs/cgroup/memory/docker/abc/";
    return {
        {"nothing readable", {}, {}, std::nullopt},
        {"no cgroup, no swap", {{"proc/meminfo", Meminfo(1000)}}, {}, 1000 * KiB},
        {"swap on adds the free swap", {{"proc/meminfo", Meminfo(1000, 4000, 500)}}, {}, 1500 * KiB},
        {"swap off: free swap not counted", {{"proc/meminfo", Meminfo(1000, 0, 500)}}, {}, 1000 * KiB},
        {"v2 nested: the tighter level holds",
         {{"proc/meminfo", Meminfo(16 * GiB / KiB)},
          {"proc/self/mountinfo", kMountsV2},
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {slice + "memory.max", N(8 * GiB)},
          {slice + "memory.current", N(1 * GiB)},
          {app + "memory.max", N(2 * GiB)},
          {app + "memory.current", N(1536 * MiB)},
          // Inactive file cache is dropped before anything is killed.
          {app + "memory.stat", "anon 1073741824\nfile 536870912\ninactive_file 536870912\nactive_file 0\n"}},
         {},
         1 * GiB},
        {"v2 parent tighter than child",
         {{"proc/self/mountinfo", kMountsV2},
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {slice + "memory.max", N(3 * GiB)},
          {slice + "memory.current", N(2 * GiB + 512 * MiB)},
          {app + "memory.max", "max\n"},
          {app + "memory.current", N(100 * MiB)}},
         {},
         512 * MiB},
        {"v2 no limits: the system's",
         {{"proc/meminfo", Meminfo(4 * GiB / KiB)},
          {"proc/self/mountinfo", kMountsV2},
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {app + "memory.max", "max\n"},
          {app + "memory.high", "max\n"},
          {app + "memory.current", N(3 * GiB)}},
         {},
         4 * GiB},
        {"v2 memory.high below memory.max",
         {{"proc/self/mountinfo", kMountsV2},
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {app + "memory.max", N(4 * GiB)},
          {app + "memory.high", N(1 * GiB)},
          {app + "memory.current", N(256 * MiB)}},
         {},
         768 * MiB},
        {"v2 over its limit: nothing left",
         {{"proc/self/mountinfo", kMountsV2},
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {app + "memory.max", N(1 * GiB)},
          {app + "memory.current", N(1 * GiB + 4096)}},
         {},
         0},
        {"v2 path outside the mount: the mount's root",
         {{"proc/self/mountinfo", kMountsV2},
          {"proc/self/cgroup", "0::/../../elsewhere\n"},
          {"sys/fs/cgroup/memory.max", N(2 * GiB)},
          {"sys/fs/cgroup/memory.current", N(1 * GiB)}},
         {},
         1 * GiB},
        // The same path where the folder it leads to exists, with a limit
        // of its own that is none of the process's.
        {"v2 path climbing out of the mount onto a folder: the mount's root",
         {{"proc/self/mountinfo", kMountsV2},
          {"proc/self/cgroup", "0::/../../x\n"},
          {"sys/x/memory.max", N(256 * MiB)},
          {"sys/x/memory.current", N(0)},
          {"sys/fs/cgroup/memory.max", N(2 * GiB)},
          {"sys/fs/cgroup/memory.current", N(1 * GiB)}},
         {},
         1 * GiB},
        {"v1 with a limit, unlimited above",
         {{"proc/meminfo", Meminfo(16 * GiB / KiB)},
          {"proc/self/mountinfo", kMountsV1},
          {"proc/self/cgroup", "5:cpu,cpuacct:/\n4:memory:/docker/abc\n0::/\n"},
          {v1 + "memory.limit_in_bytes", N(512 * MiB)},
          {v1 + "memory.usage_in_bytes", N(192 * MiB)},
          {v1 + "memory.stat", "cache 67108864\ninactive_file 1\ntotal_inactive_file 67108864\n"},
          {"sys/fs/cgroup/memory/docker/memory.limit_in_bytes", kNoLimitV1},
          {"sys/fs/cgroup/memory/docker/memory.usage_in_bytes", N(1 * GiB)}},
         {},
         384 * MiB},
        {"v1 in a container that sees only its part",
         {{"proc/self/mountinfo", kMountsV1Container},
          {"proc/self/cgroup", "4:memory:/docker/abc\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", N(1 * GiB)},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", N(256 * MiB)}},
         {},
         768 * MiB},
        // The container's own cgroup is the mount's root; the process sits
        // in a cgroup below it with a tighter limit of its own.
        {"v1 nested below the container's own",
         {{"proc/self/mountinfo", kMountsV1Container},
          {"proc/self/cgroup", "4:memory:/docker/abc/job\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", N(1 * GiB)},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", N(256 * MiB)},
          {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", N(512 * MiB)},
          {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", N(128 * MiB)}},
         {},
         384 * MiB},
        {"unreadable and garbled files are left out",
         {{"proc/meminfo", Meminfo(3 * GiB / KiB)},
          {"proc/self/mountinfo", kMountsV2},
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {app + "memory.max", "lots\n"},
          {app + "memory.current", N(1 * GiB)},
          {slice + "memory.max", N(1 * GiB)}},
         {slice + "memory.current"},
         3 * GiB},
    };
}

// Gives each test a folder named after it to stand in for the root of the system, and fills it
// anew for each case.
class MemoryHeadroomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = fs::path(::testing::TempDir()) /
                ("headroom-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what a run that ended before TearDown may have left; a folder that does not exist
        // is no error here.
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Starts from an empty folder for each case. Without that, the proc/meminfo of one case would
    // still be there for a later one that expects its cgroup limits to decide.
    void Build(const Case& c) const
    {
        fs::remove_all(root_);
        fs::create_directories(root_);
        for (const auto& [path, contents] : c.Files) {
            // The table's paths must stay relative: joined to an absolute path, root_ would be
            // dropped and the real system's files would be the target.
            fs::create_directories((root_ / path).parent_path());
            // The unnamed stream closes at the end of the statement, so the contents are on disk
            // before anything reads them.
            std::ofstream(root_ / path) << contents;
        }
        // A folder in place of a file cannot be read as text by any user, whereas permission bits
        // would not stop a test run as root.
        for (const std::string& folder : c.Folders)
            fs::create_directories(root_ / folder);
    }

    fs::path root_;
};

TEST_F(MemoryHeadroomTest, ReadsTheTightestLimit)
{
    for (const Case& c : Cases()) {
        Build(c);
        EXPECT_EQ(runtime::ReadMemoryHeadroom(root_), c.Headroom) << c.Name;
    }
}

std::size_t OpenDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Every file read is closed again: checked searches read them over and over,
// and one descriptor kept each time runs the process out of them.
TEST_F(MemoryHeadroomTest, ReadingLeavesNoDescriptorOpen)
{
    // Every kind of file read: meminfo, the mounts, the cgroup, and the
    // limits, usage and statistics of two levels.
    const std::vector<Case> cases = Cases();
    const Case& nested = cases.at(4);
    ASSERT_EQ(std::string(nested.Name), "v2 nested: the tighter level holds");
    Build(nested);
    ASSERT_EQ(runtime::ReadMemoryHeadroom(root_), nested.Headroom);
    const std::size_t before = OpenDescriptors();
    for (int i = 0; i < 200; ++i)
        runtime::ReadMemoryHeadroom(root_);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(RequireMemory, FailsWhenTheNeedAndTheMarginDoNotFit)
{
    struct Row {
        std::uint64_t Need{};
        std::optional<std::uint64_t> Headroom;
        bool Fits{};
        bool Asked{};
    };
    const Row rows[] = {
        {runtime::kCheckedNeed - 1, 0, true, false}, // small needs read nothing
        {1 * GiB, std::nullopt, true, true},         // headroom unknown: as an allocation would be tried
        {1 * GiB, 1 * GiB + runtime::kMemoryMargin, true, true},
        {1 * GiB + 1, 1 * GiB + runtime::kMemoryMargin, false, true},
        {runtime::kCheckedNeed, runtime::kMemoryMargin - 1, false, true},
        {runtime::kCheckedNeed, 0, false, true},
    };
    for (const Row& row : rows) {
        int asked = 0;
        const auto source = [&] {
            ++asked;
            return row.Headroom;
        };
        bool fits = true;
        try {
            runtime::RequireMemory(row.Need, source);
        } catch (const EOutOfMemory& failure) {
            fits = false;
            EXPECT_EQ(failure.Message(), "Out of memory");
        }
        EXPECT_EQ(fits, row.Fits) << row.Need;
        EXPECT_EQ(asked > 0, row.Asked) << row.Need;
    }
}

TEST(FindMultiplesOfThree, FailsBeforeTouchingAnythingWhenMemoryIsShort)
{
    const auto headroomOf = [](std::uint64_t bytes) { return [bytes] { return std::optional<std::uint64_t>(bytes); }; };
    runtime::MemoryField result;
    FindMultiplesOfThree(runtime::MemoryField("1"), runtime::MemoryField("10"), result);
    ASSERT_EQ(RangeValues.Length(), 10);

    // 1..10^7 needs 40 MB of sequence, less the pages it holds already, and
    // 29,629,629 bytes of text.
    const std::uint64_t kNeed = 40000000 - RangeValues.StorageBytes() + 29629629;
    result.SetText("old answer");
    try {
        FindMultiplesOfThree(runtime::MemoryField("1"), runtime::MemoryField("10000000"), result,
                             headroomOf(kNeed + runtime::kMemoryMargin - 1));
        FAIL() << "the search went on";
    } catch (const EOutOfMemory&) {
    }
    EXPECT_TRUE(result.View().empty());
    EXPECT_EQ(RangeValues.Length(), 10); // as it was
    EXPECT_EQ(RangeValues[9], 10);
    EXPECT_EQ(RangeEnd, 10000000);

    // Just enough: the search runs.
    FindMultiplesOfThree(runtime::MemoryField("1"), runtime::MemoryField("10000000"), result,
                         headroomOf(kNeed + runtime::kMemoryMargin));
    EXPECT_EQ(result.View().size(), 29629629u);
    // A second search of the same range needs only the text: the sequence's
    // pages are there already.
    FindMultiplesOfThree(runtime::MemoryField("1"), runtime::MemoryField("10000000"), result,
                         headroomOf(29629629 + runtime::kMemoryMargin));
    EXPECT_EQ(result.View().size(), 29629629u);

    // A range the sequence cannot hold is a range error still, whatever the
    // memory: a negative length, and one just past the longest (0..536870911
    // needs 2 GiB, more than the headroom given).
    const std::pair<const char*, const char*> tooLong[] = {
        {"6", "4"}, {"0", "536870911"}, {"-2147483648", "2147483647"}};
    for (const auto& [lower, upper] : tooLong) {
        try {
            FindMultiplesOfThree(runtime::MemoryField(lower), runtime::MemoryField(upper), result, headroomOf(1 * GiB));
            ADD_FAILURE() << lower << ".." << upper << " was searched";
        } catch (const ERangeError& failure) {
            EXPECT_EQ(runtime::FailureDisplayText(failure.Message()), "Range check error.") << lower << ".." << upper;
        } catch (const Exception& failure) {
            ADD_FAILURE() << lower << ".." << upper << ": " << failure.Message();
        }
    }
    // Small searches never ask.
    FindMultiplesOfThree(runtime::MemoryField("1"), runtime::MemoryField("10"), result, headroomOf(0));
    EXPECT_EQ(result.View(), "3; 6; 9; ");
}

} // namespace
