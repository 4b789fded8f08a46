// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Resizing the growable integer array.

#include "runtime/Failures.h"
#include "runtime/IntegerArray.h"
#include "support/AddressSpaceLimit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include <fstream>

#include <unistd.h>

namespace {

// Resizes an array through growth, shrinking, release and refusal, and checks which elements
// survive. FillWithIndices gives elements values derived from their index, and HoldsIndices later
// checks a prefix for them, so lost or shifted elements show. A caller passes a count no greater
// than both the current length and the length last filled. Failed resizes must leave length and
// contents alone.
void FillWithIndices(runtime::IntegerArray& array)
{
    // The longest array filled here has 67,108,864 elements, so the largest value is below
    // 469,762,048 and fits 32 bits.
    for (std::int64_t i = 0; i < array.Length(); ++i)
        array[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(i * 7);
}

bool HoldsIndices(const runtime::IntegerArray& array, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i)
        if (array[static_cast<std::size_t>(i)] != static_cast<std::int32_t>(i * 7))
            return false;
    return true;
}

TEST(IntegerArray, GrowsAndShrinksKeepingTheElementsThatStay)
{
    runtime::IntegerArray array;
    EXPECT_EQ(array.Length(), 0);
    EXPECT_EQ(array.StorageBytes(), 0u);

    // Sizes cross the page and the huge-page boundaries both ways.
    const std::vector<std::int64_t> lengths = {1, 10, 1024, 1025, 600000, 3, 2000000, 524288, 100};
    std::int64_t previous = 0;
    for (const std::int64_t n : lengths) {
        SCOPED_TRACE("length " + std::to_string(n));
        array.SetLength(n);
        ASSERT_EQ(array.Length(), n);
        EXPECT_GE(array.StorageBytes(), static_cast<std::size_t>(n) * 4);
        // Just the elements present both before and after are compared: 1025 when growing from
        // 1025 to 600000, 3 when shrinking from there to 3.
        EXPECT_TRUE(HoldsIndices(array, std::min(previous, n)));
        // Refilled to the new length, so that the next step can check up to all of it.
        FillWithIndices(array);
        previous = n;
    }
}

TEST(IntegerArray, ZeroLengthReleasesTheStorage)
{
    runtime::IntegerArray array;
    array.SetLength(5000);
    array.SetLength(0);
    EXPECT_EQ(array.Length(), 0);
    EXPECT_EQ(array.StorageBytes(), 0u);
    EXPECT_EQ(array.Data(), nullptr);
    // Repeated on an array that has no storage left to release.
    array.SetLength(0);
    EXPECT_EQ(array.Length(), 0);
}

// The process's resident memory, in bytes.
std::uint64_t ResidentBytes()
{
    // The first two fields are total and resident size, counted in pages, hence the multiplication
    // below.
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// A long tail cut off is handed back aside, but handed back: its pages go,
// the elements that stay stay, and growing again at once is safe.
TEST(IntegerArray, ShrinkingReleasesTheTail)
{
    runtime::IntegerArray array;
    array.SetLength(std::int64_t{64} << 20); // 256 MiB
    FillWithIndices(array);
    // Measured after the fill, because untouched pages would not count as resident.
    const std::uint64_t filled = ResidentBytes();
    array.SetLength(std::int64_t{1} << 18); // 1 MiB
    EXPECT_EQ(array.StorageBytes(), std::size_t{1} << 20);
    EXPECT_TRUE(HoldsIndices(array, array.Length()));
    // 255 MiB are cut off; asking for 200 leaves room for other changes in the process's memory.
    const std::uint64_t released = std::uint64_t{200} << 20;
    // The pages may go after SetLength has returned, so this polls for about ten seconds at 1 ms a
    // step. Adding on the left avoids an unsigned subtraction that could wrap.
    for (int waited = 0; waited < 10000 && ResidentBytes() + released > filled; ++waited)
        usleep(1000);
    EXPECT_LE(ResidentBytes() + released, filled);

    // Resized back to back with no wait, so a tail still being released meets new growth. The
    // first 1024 elements are within every length and must survive.
    array.SetLength(std::int64_t{32} << 20);
    array.SetLength(std::int64_t{1} << 10);
    array.SetLength(std::int64_t{48} << 20);
    EXPECT_TRUE(HoldsIndices(array, std::int64_t{1} << 10));
    // Writing and rereading the whole array would reveal pages taken away after the growth.
    FillWithIndices(array);
    EXPECT_TRUE(HoldsIndices(array, array.Length()));
}

TEST(IntegerArray, RefusesLengthsOutsideItsRangeAndStaysAsItWas)
{
    runtime::IntegerArray array;
    array.SetLength(1000);
    FillWithIndices(array);
    // The limit itself is already refused. 2^40 has 32 zero low bits, so cut to 32 bits it would
    // pass as length 0.
    for (const std::int64_t n : {std::int64_t{-1}, std::int64_t{INT32_MIN}, runtime::IntegerArray::kLengthLimit,
                                 runtime::IntegerArray::kLengthLimit + 1, std::int64_t{1} << 40}) {
        SCOPED_TRACE("length " + std::to_string(n));
        EXPECT_THROW(array.SetLength(n), ERangeError);
        EXPECT_EQ(array.Length(), 1000);
        EXPECT_TRUE(HoldsIndices(array, 1000));
    }
}

TEST(IntegerArray, TakesTheLongestLengthItAllows)
{
    // Address space only: the elements are never touched, so no memory is used.
    runtime::IntegerArray array;
    array.SetLength(runtime::IntegerArray::kLengthLimit - 1);
    EXPECT_EQ(array.Length(), runtime::IntegerArray::kLengthLimit - 1);
    array.SetLength(0);
}

TEST(IntegerArray, FailsWithOutOfMemoryWhenStorageCannotBeHadAndStaysAsItWas)
{
    // Run in a child because an address space limit holds for a whole process. The lambda's result
    // comes back as the status, and each nonzero number names the step that failed.
    const int status = test_support::InChildWithAddressSpaceLimit(std::uint64_t{64} << 20, [] {
        runtime::IntegerArray array;
        array.SetLength(1000);
        FillWithIndices(array);
        try {
            array.SetLength(400'000'000); // 1.6 GB
            return 1;
        } catch (const EOutOfMemory& failure) {
            if (failure.Message() != "Out of memory")
                return 2;
        }
        // The failed growth must have kept the old storage, not released it before asking for the
        // new.
        if (array.Length() != 1000 || !HoldsIndices(array, 1000))
            return 3;
        array.SetLength(2000); // small growth still works
        return HoldsIndices(array, 1000) ? 0 : 4;
    });
    EXPECT_EQ(status, 0);
}

} // namespace
