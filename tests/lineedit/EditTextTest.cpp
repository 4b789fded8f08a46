// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The text model of the edits: edits against a plain string, characters and
// boundaries in well-formed and broken UTF-8, words, UTF-16 offsets, and
// copies that share buffers staying as they were.
#include "EditText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Boundaries by walking the text from its start: the ground truth every
// local step must agree with.
std::vector<std::size_t> BoundariesFromStart(const EditText& text)
{
    std::vector<std::size_t> out{0};
    for (std::size_t at = 0; at < text.Size();) {
        at += text.CharLengthAt(at);
        out.push_back(at);
    }
    return out;
}

// The plain model of random edits: well-formed UTF-8 in a std::string,
// counted byte by byte.
constexpr bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0U) == 0x80U;
}

// The character boundary at or before `at`.
std::size_t SnapBack(const std::string& s, std::size_t at)
{
    at = std::min(at, s.size());
    while (at > 0 && at < s.size() && IsContinuation(static_cast<unsigned char>(s[at])))
        --at;
    return at;
}

// UTF-16 units of s[0, at): one per character, two for a four-byte one.
std::size_t UnitsBefore(const std::string& s, std::size_t at)
{
    std::size_t units = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
    for (const unsigned char* b = bytes; b != bytes + at; ++b)
        units += static_cast<std::size_t>(!IsContinuation(*b)) + static_cast<std::size_t>(*b >= 0xF0);
    return units;
}

// The last boundary with at most `units` units before it.
std::size_t BoundaryAfterUnits(const std::string& s, std::size_t units)
{
    std::size_t at = 0;
    while (at < s.size()) {
        const auto lead = static_cast<unsigned char>(s[at]);
        const std::size_t width = lead >= 0xF0 ? 2 : 1;
        if (width > units)
            break;
        units -= width;
        at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }
    return at;
}

// The characters random texts are made of. With ASCII only, UTF-16 counts
// take their quick way over whole pieces; with Cyrillic and two-, three- and
// four-byte sequences among them they must not, and a piece copied from one
// text into another has to keep telling the two apart.
struct Alphabet {
    const char* name;
    std::vector<std::string> characters;
};

void PrintTo(const Alphabet& a, std::ostream* out)
{
    *out << a.name;
}

class RandomEdits : public testing::TestWithParam<Alphabet> {};

TEST_P(RandomEdits, MatchAPlainString)
{
    const std::vector<std::string>& characters = GetParam().characters;
    std::mt19937_64 random(20261222);
    const auto randomText = [&](std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i)
            out += characters[random() % characters.size()];
        return out;
    };
    for (int round = 0; round < 200; ++round) {
        std::string reference = randomText(random() % 40);
        EditText text(reference);
        std::vector<std::pair<EditText, std::string>> copies;
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step);
            const std::size_t from = SnapBack(reference, random() % (reference.size() + 1));
            const std::size_t length = SnapBack(reference, from + random() % 8) - from;
            std::string with = randomText(random() % 4);
            if (random() % 10 == 0)
                with.assign(5000, 'L');  // a buffer of its own
            switch (random() % 5) {
            case 0: {  // insert a part of the text itself
                const std::size_t partFrom = SnapBack(reference, random() % (reference.size() + 1));
                const std::size_t partLength = SnapBack(reference, partFrom + 7) - partFrom;
                const EditText part = text.Part(partFrom, partLength);
                const std::string partBytes = reference.substr(partFrom, partLength);
                ASSERT_EQ(part.Utf16Size(), UnitsBefore(partBytes, partBytes.size()));
                text.Replace(from, length, part);
                reference.replace(from, length, partBytes);
                break;
            }
            case 1:  // paste some of a copy taken earlier, as it was then
                if (!copies.empty()) {
                    const auto& [copy, bytes] = copies[random() % copies.size()];
                    const std::size_t partFrom = SnapBack(bytes, random() % (bytes.size() + 1));
                    const std::size_t partLength = SnapBack(bytes, partFrom + random() % 24) - partFrom;
                    text.Replace(from, length, copy.Part(partFrom, partLength));
                    reference.replace(from, length, bytes, partFrom, partLength);
                    break;
                }
                [[fallthrough]];
            case 2:
                copies.emplace_back(text, reference);
                [[fallthrough]];
            default:
                text.Replace(from, length, with);
                reference.replace(from, length, with);
            }
            ASSERT_EQ(text.Size(), reference.size());
            ASSERT_EQ(text.Str(), reference);
            ASSERT_TRUE(text.Equals(reference));
            const std::size_t sliceFrom = random() % (reference.size() + 1);
            ASSERT_EQ(text.Bytes(sliceFrom, 9), reference.substr(sliceFrom, 9));
            // UTF-16 offsets both ways, at a boundary and at any count of
            // units up to it (inside a surrogate pair too).
            const std::size_t at = SnapBack(reference, random() % (reference.size() + 1));
            const std::size_t units = UnitsBefore(reference, at);
            ASSERT_EQ(text.Utf16Offset(at), units) << at;
            ASSERT_EQ(text.ByteOffset(units), at) << units;
            const std::size_t anyUnits = random() % (units + 2);
            ASSERT_EQ(text.ByteOffset(anyUnits), BoundaryAfterUnits(reference, anyUnits)) << anyUnits;
        }
        ASSERT_EQ(text.Utf16Size(), UnitsBefore(reference, reference.size()));
        // Copies taken along the way, sharing buffers that later edits added
        // to, are as they were.
        for (const auto& [copy, bytes] : copies) {
            ASSERT_EQ(copy.Str(), bytes);
            ASSERT_EQ(copy.Utf16Size(), UnitsBefore(bytes, bytes.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RandomEdits,
    testing::Values(Alphabet{"ascii", {"a", "b", "c", "x", "y", "z", "3", ";", " "}},
                    Alphabet{"mixed", {"a", "3", " ", "\xD0\xB6", "\xD0\x81", "\xC3\xA9", "\xE2\x82\xAC",
                                       "\xE4\xB8\xAD", "\xF0\x9D\x84\x9E", "\xF0\x9F\x98\x80"}}),
    [](const testing::TestParamInfo<Alphabet>& param) { return std::string(param.param.name); });

TEST(EditText, FrozenCopiesStayAsTheyWereAndShareLargeBuffers)
{
    EditText text(std::string(100000, '3'));
    text.Replace(text.Size(), 0, "ab");
    const EditText frozen = text.Frozen();
    // Typing goes on into the buffer the frozen copy's "ab" came from.
    for (int i = 0; i < 5000; ++i)
        text.Replace(text.Size(), 0, "c");
    text.Replace(0, 1, "x");
    EXPECT_EQ(frozen.Size(), 100002u);
    EXPECT_EQ(frozen.Bytes(99998, 4), "33ab");
    EXPECT_EQ(frozen.PieceCount(), 2u);

    // Only the large buffer is shared; nothing of a buffer typing still
    // goes into, which may move when it grows.
    EXPECT_TRUE(text.SharesGrowingBuffer());
    EXPECT_FALSE(frozen.SharesGrowingBuffer());
}

TEST(EditText, TypingAtTheEndKeepsOnePiecePerRun)
{
    EditText text(std::string(100000, '3'));
    for (int i = 0; i < 1000; ++i)
        text.Replace(text.Size(), 0, "x");
    EXPECT_EQ(text.PieceCount(), 2u);
    EXPECT_EQ(text.Bytes(99999, 3), "3xx");
    EXPECT_FALSE(text.Equals(std::string(101000, '3')));
}

struct BoundaryCase {
    const char* name;
    std::string bytes;
    std::vector<std::size_t> boundaries;
    std::vector<char32_t> codes;
};

void PrintTo(const BoundaryCase& c, std::ostream* out)
{
    *out << c.name;
}

class Boundaries : public testing::TestWithParam<BoundaryCase> {};

TEST_P(Boundaries, AgreeWhicheverWayTheTextIsWalked)
{
    const BoundaryCase& c = GetParam();
    const EditText text(c.bytes);
    EXPECT_EQ(BoundariesFromStart(text), c.boundaries);
    std::vector<char32_t> codes;
    for (std::size_t i = 0; i + 1 < c.boundaries.size(); ++i)
        codes.push_back(text.CodePointAt(c.boundaries[i]));
    EXPECT_EQ(codes, c.codes);
    // Stepping forwards and backwards lands on the same boundaries.
    for (std::size_t i = 0; i < c.boundaries.size(); ++i) {
        const std::size_t at = c.boundaries[i];
        EXPECT_EQ(text.NextBoundary(at), c.boundaries[std::min(i + 1, c.boundaries.size() - 1)]) << at;
        EXPECT_EQ(text.PreviousBoundary(at), c.boundaries[i == 0 ? 0 : i - 1]) << at;
    }
    // Any offset snaps back to the boundary at or before it.
    for (std::size_t at = 0; at <= c.bytes.size(); ++at) {
        std::size_t expected = 0;
        for (const std::size_t b : c.boundaries)
            if (b <= at)
                expected = b;
        EXPECT_EQ(text.BoundaryAtOrBefore(at), expected) << at;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Utf8, Boundaries,
    testing::Values(
        BoundaryCase{"ascii", "ab", {0, 1, 2}, {U'a', U'b'}},
        BoundaryCase{"cyrillic", "\xD0\xB0z", {0, 2, 3}, {U'\u0430', U'z'}},
        BoundaryCase{"euro", "\xE2\x82\xAC", {0, 3}, {U'\u20AC'}},
        BoundaryCase{"clef", "a\xF0\x9D\x84\x9E", {0, 1, 5}, {U'a', U'\U0001D11E'}},
        BoundaryCase{"lone continuation", "\x80\x80", {0, 1, 2}, {0xFFFD, 0xFFFD}},
        BoundaryCase{"valid then stray", "\xC3\xA9\x80", {0, 2, 3}, {U'\u00E9', 0xFFFD}},
        BoundaryCase{"truncated four-byte", "\xF0\x9D\x84" "A", {0, 1, 2, 3, 4}, {0xFFFD, 0xFFFD, 0xFFFD, U'A'}},
        BoundaryCase{"overlong", "\xC0\xAF", {0, 1, 2}, {0xFFFD, 0xFFFD}},
        BoundaryCase{"surrogate half", "\xED\xA0\x80", {0, 1, 2, 3}, {0xFFFD, 0xFFFD, 0xFFFD}},
        BoundaryCase{"above U+10FFFF", "\xF4\x90\x80\x80", {0, 1, 2, 3, 4}, {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        BoundaryCase{"three-byte then too many", "\xE1\x80\x80\x80", {0, 3, 4}, {U'\u1000', 0xFFFD}}),
    [](const testing::TestParamInfo<BoundaryCase>& param) {
        std::string name = param.param.name;
        for (char& c : name)
            if (c == ' ' || c == '-' || c == '+')
                c = '_';
        return name;
    });

TEST(EditText, CharactersSplitAcrossPiecesAreStillOne)
{
    EditText text("a\xD0");
    text.Replace(2, 0, EditText("\xB0" "b"));
    ASSERT_GE(text.PieceCount(), 2u);
    EXPECT_EQ(BoundariesFromStart(text), (std::vector<std::size_t>{0, 1, 3, 4}));
    EXPECT_EQ(text.PreviousBoundary(3), 1u);
    EXPECT_EQ(text.BoundaryAtOrBefore(2), 1u);
    EXPECT_EQ(text.Utf16Offset(4), 3u);
}

struct WordCase {
    std::string text;
    std::vector<std::size_t> forward;   // Ctrl+Right from 0 until the end
    std::vector<std::size_t> backward;  // Ctrl+Left from the end until 0
};

void PrintTo(const WordCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class Words : public testing::TestWithParam<WordCase> {};

TEST_P(Words, CtrlArrowsStopAtWordStarts)
{
    const WordCase& c = GetParam();
    const EditText text(c.text);
    std::vector<std::size_t> forward;
    for (std::size_t at = 0; at < text.Size();)
        forward.push_back(at = text.NextWordStart(at));
    EXPECT_EQ(forward, c.forward);
    std::vector<std::size_t> backward;
    for (std::size_t at = text.Size(); at > 0;)
        backward.push_back(at = text.PreviousWordStart(at));
    EXPECT_EQ(backward, c.backward);
}

INSTANTIATE_TEST_SUITE_P(Moves, Words,
                         testing::Values(WordCase{"3; 6; 9; ", {1, 3, 4, 6, 7, 9}, {7, 6, 4, 3, 1, 0}},
                                         WordCase{"12 345", {3, 6}, {3, 0}},
                                         WordCase{"  \xD0\xB0\xD0\xB1 x", {2, 7, 8}, {7, 2, 0}},
                                         WordCase{"a", {1}, {0}}));

TEST(EditText, DoubleClickSelectsTheRunOfOneKind)
{
    const EditText text("12; 345");
    const auto around = [&](std::size_t at) {
        std::size_t from = 0;
        std::size_t to = 0;
        text.WordAround(at, from, to);
        return std::pair{from, to};
    };
    EXPECT_EQ(around(0), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(around(1), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(around(2), (std::pair<std::size_t, std::size_t>{2, 3}));
    EXPECT_EQ(around(3), (std::pair<std::size_t, std::size_t>{3, 4}));
    EXPECT_EQ(around(5), (std::pair<std::size_t, std::size_t>{4, 7}));
    EXPECT_EQ(around(7), (std::pair<std::size_t, std::size_t>{4, 7}));
}

TEST(EditText, Utf16OffsetsCountAsQtDoes)
{
    // a (1 unit), а (1), € (1), clef (2 units, a surrogate pair), a stray
    // byte (1: U+FFFD), b (1).
    EditText text("a\xD0\xB0\xE2\x82\xAC\xF0\x9D\x84\x9E\x80" "b");
    text.Replace(0, 0, std::string(10000, '3'));  // an ASCII piece before
    const std::size_t base = 10000;
    const std::vector<std::pair<std::size_t, std::size_t>> bytesToUnits{
        {0, 0}, {base, base}, {base + 1, base + 1}, {base + 3, base + 2}, {base + 6, base + 3},
        {base + 10, base + 5}, {base + 11, base + 6}, {base + 12, base + 7}};
    for (const auto& [bytes, units] : bytesToUnits) {
        EXPECT_EQ(text.Utf16Offset(bytes), units) << bytes;
        EXPECT_EQ(text.ByteOffset(units), bytes) << units;
    }
    EXPECT_EQ(text.Utf16Size(), base + 7);
    // Inside the surrogate pair: the start of its character.
    EXPECT_EQ(text.ByteOffset(base + 4), base + 6);
    EXPECT_EQ(text.ByteOffset(1u << 30), text.Size());
}

} // namespace
