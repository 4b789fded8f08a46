// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The real reading and search against the plain restatements in
// tests/support/Reference.h, over structured and seeded random inputs.

#include "runtime/Conversion.h"
#include "runtime/Failures.h"
#include "search/Search.h"
#include "support/Reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// Turns a rejection into nothing, so that it compares directly with the reference's optional. Only
// EConvertError counts as a rejection; any other exception leaves the helper and fails the test.
std::optional<std::int32_t> Real(const std::string& text)
{
    try {
        return runtime::IntegerFromText(text);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

std::string Hex(std::uint64_t v, bool upper)
{
    std::string digits;
    // The lowest digit comes first and each next one goes in front: 31 gives F, then 1, so "1F".
    // The test is at the end so that zero still yields one digit, "0".
    do {
        digits.insert(digits.begin(), (upper ? "0123456789ABCDEF" : "0123456789abcdef")[v % 16]);
        v /= 16;
    } while (v != 0);
    return digits;
}

// Numbers near every limit the reading rules care about.
std::vector<std::int64_t> InterestingNumbers()
{
    std::vector<std::int64_t> numbers;
    // Among the centres are INT32_MAX / 10 (214748364), the largest seven-digit hexadecimal number
    // (268435455) and both sides of the 31-bit and 32-bit limits. Negative results are dropped, as
    // signs are put on later as text, so the centre 0 adds only 0 to 12.
    for (const std::int64_t centre : {std::int64_t{0}, std::int64_t{214748364}, std::int64_t{268435455},
                                      std::int64_t{2147483647}, std::int64_t{2147483648}, std::int64_t{4294967295},
                                      std::int64_t{4294967296}, std::int64_t{21474836470}, std::int64_t{99999999999}})
        for (std::int64_t d = -12; d <= 12; ++d)
            if (centre + d >= 0)
                numbers.push_back(centre + d);
    // Powers of ten with their neighbours, where the number of decimal digits changes: 99, 100,
    // 101. The smallest is 1 - 1 = 0, so the list holds no negative number and the cast to
    // unsigned in the test below keeps every value.
    for (std::int64_t p = 1; p <= 100000000000; p *= 10)
        for (const std::int64_t d : {-1, 0, 1})
            numbers.push_back(p + d);
    return numbers;
}

TEST(Differential, ReadingStructuredTexts)
{
    int checked = 0;
    for (const std::int64_t n : InterestingNumbers()) {
        const std::string dec = std::to_string(n);
        std::vector<std::string> bodies = {dec, "0" + dec, "000" + dec};
        const auto magnitude = static_cast<std::uint64_t>(n);
        for (const std::string prefix : {"$", "x", "X", "0x", "0X"}) {
            bodies.push_back(prefix + Hex(magnitude, true));
            bodies.push_back(prefix + Hex(magnitude, false));
            bodies.push_back(prefix + "00" + Hex(magnitude, true));
        }
        // Every body is combined with each sign, lead and tail, valid or not. A tail of "0" makes
        // a longer number, so a body within the limits may pass them: 214748364 becomes
        // 2147483640, which fits, and 214748365 becomes 2147483650, which does not.
        for (const auto& body : bodies)
            for (const std::string sign : {"", "+", "-", "--", "+-", "- "})
                for (const std::string blanks : {"", " ", "   ", "\t"})
                    for (const std::string tail : {"", " ", "0", "x"}) {
                        const std::string text = (blanks + sign).append(body).append(tail);
                        ASSERT_EQ(Real(text), test_support::reference::IntegerFromText(text))
                            << "text: [" << text << "]";
                        ++checked;
                    }
    }
    // Guards against a list or loop that has become empty, with which the test would pass without
    // comparing anything.
    EXPECT_GT(checked, 100000);
}

TEST(Differential, ReadingRandomTexts)
{
    // The seed is fixed, and the standard defines this generator's output, so a failing text turns
    // up again on the next run.
    std::mt19937_64 random(20261222);
    const std::string alphabet = "  +-$xX0123456789abcdefABCDEFg.\t";
    for (int round = 0; round < 300000; ++round) {
        std::string text;
        const auto length = random() % 14;
        for (std::uint64_t i = 0; i < length; ++i) {
            // Favour digits so that many texts are numbers.
            const bool digit = random() % 3 != 0;
            text += digit ? static_cast<char>('0' + random() % 10) : alphabet[random() % alphabet.size()];
        }
        ASSERT_EQ(Real(text), test_support::reference::IntegerFromText(text)) << "text: [" << text << "]";
    }
}

// Runs the search and returns both what the result field holds and the failure message, empty on
// success. The field is also compared after a failure, so what the search leaves there is part of
// the check.
test_support::reference::Outcome RealSearch(const std::string& a, const std::string& b)
{
    const runtime::MemoryField lower(a);
    const runtime::MemoryField upper(b);
    // Starts with text that no search writes, so a result left untouched shows up in the
    // comparison.
    runtime::MemoryField result("stale");
    try {
        FindMultiplesOfThree(lower, upper, result);
        return {result.View(), ""};
    } catch (const Exception& failure) {
        return {result.View(), failure.Message()};
    }
}

TEST(Differential, SearchOverBoundPairs)
{
    std::mt19937_64 random(7);
    // The bounds are worked out in 64 bits, so INT32_MAX + 60 does not overflow before it is
    // clamped.
    std::uniform_int_distribution<std::int64_t> anywhere(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<std::int64_t> near(-60, 60);
    const std::vector<std::int64_t> anchors = {INT32_MIN, -536870912, -100000, -3,         0,         1,        3,
                                               9999,      10000,      99999,   1000000000, 536870911, INT32_MAX};
    for (int round = 0; round < 200000; ++round) {
        std::int64_t a = 0;
        std::int64_t b = 0;
        // The four kinds take turns. As near also gives negative offsets, the first two produce
        // reversed ranges as well as short ones.
        switch (round % 4) {
        case 0: // short ranges anywhere
            a = anywhere(random);
            b = a + near(random);
            break;
        case 1: // short ranges near the limits and the digit-count changes
            a = anchors[random() % anchors.size()] + near(random);
            b = a + near(random);
            break;
        case 2: // bounds anywhere: mostly too long, sometimes reversed
            a = anywhere(random);
            b = anywhere(random);
            break;
        default: // a negative lower bound before a short positive range
            a = -static_cast<std::int64_t>(random() % 1000);
            b = static_cast<std::int64_t>(random() % 300);
            break;
        }
        // Keeps both bounds readable as 32-bit integers, so that the search is tested and not the
        // rejection of its input. Values pushed past a limit land exactly on it.
        a = std::clamp<std::int64_t>(a, INT32_MIN, INT32_MAX);
        b = std::clamp<std::int64_t>(b, INT32_MIN, INT32_MAX);
        // From 0 to 99999 is 100000 numbers and is skipped; 0 to 99998 is compared. Reversed pairs
        // have a length of zero or less and stay in, as do those of 536870912 numbers or more.
        if (b - a + 1 >= 100000 && b - a + 1 < 536870912)
            continue; // valid but too long to walk number by number here
        const std::string lower = std::to_string(a);
        const std::string upper = std::to_string(b);
        ASSERT_EQ(RealSearch(lower, upper), test_support::reference::Search(lower, upper))
            << "a=" << lower << " b=" << upper;
    }
}

} // namespace
