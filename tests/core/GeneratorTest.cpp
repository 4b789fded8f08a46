// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The answer produced on demand against the plain text it stands for: every
// digit-count boundary, the ends of the integer range, random ranges and
// offsets.

#include "search/MultiplesText.h"
#include "support/Reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

namespace {

// Checks that a generator asked for bytes at some offset and length writes the same slice that the
// reference search's full text has there. Plain builds the full text, and Generated copies a slice
// out through Write. The first test takes ranges small enough to hold as whole strings and slices
// both sides alike. The second takes an answer of nearly 2 GB, so it builds no reference and
// relies on a fixed size and short slices.
std::string Plain(std::int64_t first, std::int64_t last)
{
    return test_support::reference::Search(std::to_string(first), std::to_string(last)).text;
}

std::string Generated(const runtime::GeneratedText& text, std::uint64_t from, std::size_t length)
{
    // Filled with NUL bytes first, so a byte Write leaves out shows up in the comparison.
    std::string out(length, '\0');
    text.Write(from, length, out.data());
    return out;
}

TEST(MultiplesOfThreeGenerator, EveryRangeOfBytesIsThePlainText)
{
    // 1..2 and 10..11 hold no multiple of three and give an empty text; 99999999..100000002 gives
    // two entries, of eight and nine digits.
    const std::pair<std::int64_t, std::int64_t> ranges[] = {{1, 2},
                                                            {1, 3},
                                                            {-5, 5},
                                                            {1, 9},
                                                            {1, 12},
                                                            {9, 12},
                                                            {10, 11},
                                                            {4, 1000},
                                                            {9990, 10010},
                                                            {1, 40000},
                                                            {99999999, 100000002},
                                                            {99999990, 100000020},
                                                            {999999990, 1000000030},
                                                            {2147483600, 2147483647},
                                                            {2147483646, 2147483647},
                                                            {-2147483648, -2147483000},
                                                            {-1000, 40}};
    // The fixed seed makes a failing slice come up again on the next run.
    std::mt19937_64 random(11);
    for (const auto& [first, last] : ranges) {
        SCOPED_TRACE(testing::Message() << first << ".." << last);
        const std::string plain = Plain(first, last);
        const search::MultiplesOfThreeGenerator text(first, last);
        // Fatal on a mismatch, because the slices below take their bounds from the plain text's
        // size.
        ASSERT_EQ(text.Size(), plain.size());
        EXPECT_TRUE(text.Ascii());
        EXPECT_EQ(Generated(text, 0, plain.size()), plain);
        // Every start and end within the first and last entries, then random
        // ranges.
        for (std::size_t from = 0; from < std::min<std::size_t>(plain.size(), 30); ++from)
            for (std::size_t to = from; to <= std::min<std::size_t>(plain.size(), 30); ++to)
                ASSERT_EQ(Generated(text, from, to - from), plain.substr(from, to - from)) << from << " " << to;
        // Runs up to and including the end, where the slice is empty; the condition keeps the
        // unsigned subtraction from wrapping on short texts.
        for (std::size_t from = plain.size() > 30 ? plain.size() - 30 : 0; from <= plain.size(); ++from)
            ASSERT_EQ(Generated(text, from, plain.size() - from), plain.substr(from)) << from;
        // An empty text is skipped, since the remainder by its size would divide by zero.
        for (int i = 0; i < 300 && !plain.empty(); ++i) {
            const std::size_t from = random() % plain.size();
            // At most what is left after the offset, and below 5000 bytes.
            const std::size_t length = random() % (plain.size() - from + 1) % 5000;
            ASSERT_EQ(Generated(text, from, length), plain.substr(from, length)) << from << " " << length;
        }
    }
}

TEST(MultiplesOfThreeGenerator, TheLongestAnswerMatchesItsLengthAndEnds)
{
    const search::MultiplesOfThreeGenerator text(1, 536870911);
    // Entries take their digits plus two: 33,333,333 numbers of up to eight digits make
    // 329,629,629 bytes, and 145,623,637 of nine digits at 11 bytes make 1,601,860,007.
    EXPECT_EQ(text.Size(), 1931489636u);
    EXPECT_EQ(Generated(text, 0, 12), "3; 6; 9; 12;");
    EXPECT_EQ(Generated(text, text.Size() - 22, 22), "536870907; 536870910; ");
    // Where the numbers reach nine digits: 99999999 is the last with eight.
    const search::MultiplesOfThreeGenerator eight(1, 99999999);
    // The shorter answer is a prefix of the longer, so its size is the offset of the first
    // nine-digit entry. Ten bytes back starts the last eight-digit one, and 10 + 11 covers both.
    EXPECT_EQ(Generated(text, eight.Size() - 10, 21), "99999999; 100000002; ");
}

} // namespace
