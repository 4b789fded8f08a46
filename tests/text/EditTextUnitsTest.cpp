// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The text model's characters and boundaries in well-formed and broken
// UTF-8, its words and its UTF-16 counts, against the plain model.
#include "text/EditText.h"
#include "runtime/GeneratedText.h"
#include "support/EditTextPeer.h"
#include "support/PlainText.h"
#include "support/WordClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using test_support::reference::Plain;
using test_support::reference::PlainChar;
using test_support::reference::PlainWords;
using test_support::reference::WordsAt;

// Boundaries by walking the text from its start: the ground truth every
// local step must agree with.
std::vector<std::size_t> BoundariesFromStart(const text::EditText& text)
{
    std::vector<std::size_t> out{0};
    for (std::size_t at = 0; at < text.Size();) {
        at += text.CharLengthAt(at);
        out.push_back(at);
    }
    return out;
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
    const text::EditText text(c.bytes);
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
        BoundaryCase{"truncated four-byte",
                     "\xF0\x9D\x84"
                     "A",
                     {0, 1, 2, 3, 4},
                     {0xFFFD, 0xFFFD, 0xFFFD, U'A'}},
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
    text::EditText text("a\xD0");
    text.Replace(2, 0,
                 text::EditText("\xB0"
                                "b"));
    ASSERT_GE(test_support::EditTextPeer::PieceCount(text), 2u);
    EXPECT_EQ(BoundariesFromStart(text), (std::vector<std::size_t>{0, 1, 3, 4}));
    EXPECT_EQ(text.PreviousBoundary(3), 1u);
    EXPECT_EQ(text.BoundaryAtOrBefore(2), 1u);
    EXPECT_EQ(text.Utf16Offset(4), 3u);
}

struct WordCase {
    std::string text;
    std::vector<std::size_t> forward;  // Ctrl+Right from 0 until the end
    std::vector<std::size_t> backward; // Ctrl+Left from the end until 0
};

void PrintTo(const WordCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class Words : public testing::TestWithParam<WordCase> {};

TEST_P(Words, CtrlArrowsStopAtWordStarts)
{
    const WordCase& c = GetParam();
    const text::EditText text(c.text);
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
    const text::EditText text("12; 345");
    const auto around = [&](std::size_t at) {
        const text::ByteRange word = text.WordAround(at);
        return std::pair{word.From, word.To};
    };
    EXPECT_EQ(around(0), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(around(1), (std::pair<std::size_t, std::size_t>{0, 2}));
    EXPECT_EQ(around(2), (std::pair<std::size_t, std::size_t>{2, 3}));
    EXPECT_EQ(around(3), (std::pair<std::size_t, std::size_t>{3, 4}));
    EXPECT_EQ(around(5), (std::pair<std::size_t, std::size_t>{4, 7}));
    EXPECT_EQ(around(7), (std::pair<std::size_t, std::size_t>{4, 7}));
}

// The line edit's classes of characters against the tests' own table: at
// each range's edges, its middle and one past each edge, and at letters of
// other scripts, symbols outside the ranges and the ends of Unicode.
TEST(EditText, CharacterClassesMatchTheTestsTable)
{
    const auto classOf = [](char32_t c) {
        switch (text::KindOf(c)) {
        case text::CharKind::Blank:
            return test_support::reference::WordClass::Blank;
        case text::CharKind::Punctuation:
            return test_support::reference::WordClass::Punctuation;
        case text::CharKind::Word:
            break;
        }
        return test_support::reference::WordClass::Word;
    };
    std::vector<char32_t> probes = {U'\u0436', U'\u0401', U'\u03B1',     U'\u05D0',     U'\u0627', U'\u4E2D',
                                    U'\u3042', U'\uAC00', U'\U0001D11E', U'\U0001F600', 0x80,      0x9F,
                                    0x2C00,    0xFFFC,    0xFFFE,        0x10FFFF};
    for (const test_support::reference::WordClassRange& range : test_support::reference::kWordClasses) {
        const std::uint32_t first = range.first;
        const std::uint32_t last = range.last;
        for (const std::uint32_t c : {first, last, first + (last - first) / 2, last + 1})
            probes.push_back(static_cast<char32_t>(c));
        if (first > 0)
            probes.push_back(static_cast<char32_t>(first - 1));
    }
    for (const char32_t c : probes)
        EXPECT_EQ(classOf(c), test_support::reference::WordClassOf(c))
            << "U+" << std::hex << static_cast<std::uint32_t>(c);
}

TEST(EditText, Utf16OffsetsCountAsQtDoes)
{
    // a (1 unit), а (1), € (1), clef (2 units, a surrogate pair), a stray
    // byte (1: U+FFFD), b (1).
    text::EditText text(
        "a\xD0\xB0\xE2\x82\xAC\xF0\x9D\x84\x9E\x80"
        "b");
    text.Replace(0, 0, std::string(10000, '3')); // an ASCII piece before
    const std::size_t base = 10000;
    const std::vector<std::pair<std::size_t, std::size_t>> bytesToUnits{{0, 0},
                                                                        {base, base},
                                                                        {base + 1, base + 1},
                                                                        {base + 3, base + 2},
                                                                        {base + 6, base + 3},
                                                                        {base + 10, base + 5},
                                                                        {base + 11, base + 6},
                                                                        {base + 12, base + 7}};
    for (const auto& [bytes, units] : bytesToUnits) {
        EXPECT_EQ(text.Utf16Offset(bytes), units) << bytes;
        EXPECT_EQ(text.ByteOffset(units), bytes) << units;
    }
    EXPECT_EQ(text.Utf16Size(), base + 7);
    // Inside the surrogate pair: the start of its character.
    EXPECT_EQ(text.ByteOffset(base + 4), base + 6);
    EXPECT_EQ(text.ByteOffset(1u << 30), text.Size());
    // Characters count the clef and the stray byte as one each.
    const std::vector<std::pair<std::size_t, std::size_t>> bytesToChars{{0, 0},
                                                                        {base + 1, base + 1},
                                                                        {base + 3, base + 2},
                                                                        {base + 6, base + 3},
                                                                        {base + 10, base + 4},
                                                                        {base + 11, base + 5},
                                                                        {base + 12, base + 6}};
    for (const auto& [bytes, chars] : bytesToChars) {
        EXPECT_EQ(text.CharOffset(bytes), chars) << bytes;
        EXPECT_EQ(text.ByteOffsetOfChar(chars), bytes) << chars;
    }
    EXPECT_EQ(text.CharCount(), base + 6);
    EXPECT_EQ(text.ByteOffsetOfChar(std::size_t{1} << 40), text.Size());
}

} // namespace

namespace {

// Word moves and UTF-16 offsets over long runs of one kind of character,
// which both cross sixteen bytes at a time, broken by other characters at
// every offset within a block, against the plain division character by
// character.
TEST(EditText, WordMovesAndOffsetsOverLongRunsMatchThePlainDivision)
{
    const std::vector<std::string> runs = {"\xD0\xB6",
                                           "\xD7\x90",
                                           "\xF0\x9F\x98\x80",
                                           "\xF4\x8F\xBF\xBF",
                                           "a",
                                           "_",
                                           " ",
                                           ";",
                                           "\x80",
                                           "\xFF",
                                           "\xC3\xA9",
                                           "\xC3\x97",
                                           "\xC2\xA0",
                                           "\xE4\xB8\xAD",
                                           "\xF0\x8F\x80\x80",
                                           "\xE3\x80\x80",
                                           "\xE2\x80\x90",
                                           "\xE2\xAF\xBF",
                                           "\xE2\xB0\x80",
                                           "\xEF\xBF\xBD",
                                           "\xCE\xB1"};
    std::mt19937_64 random(3);
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        for (int part = 0; part < 6; ++part) {
            const std::string& unit = runs[random() % runs.size()];
            for (std::size_t k = random() % 40; k > 0; --k)
                bytes += unit;
        }
        const Plain plain(bytes);
        // Stored as one piece, and split into two at a random byte.
        text::EditText whole(bytes);
        text::EditText split(bytes.substr(0, bytes.size() / 2));
        split.Replace(split.Size(), 0, text::EditText(bytes.substr(bytes.size() / 2)));
        for (const text::EditText* text : {&whole, &split}) {
            std::size_t units = 0;
            std::size_t chars = 0;
            for (const PlainChar& c : plain.chars) {
                ASSERT_EQ(text->CharOffset(c.at), chars) << round << " at " << c.at;
                ASSERT_EQ(text->ByteOffsetOfChar(chars), c.at) << round << " chars " << chars;
                ++chars;
                // UTF-16 offsets too, which count such runs sixteen bytes at
                // a time as well.
                ASSERT_EQ(text->Utf16Offset(c.at), units) << round << " at " << c.at;
                ASSERT_EQ(text->ByteOffset(units), c.at) << round << " units " << units;
                units += c.code > 0xFFFF ? 2u : 1u;
                const PlainWords words = WordsAt(plain, c.at);
                ASSERT_EQ(text->NextWordStart(c.at), words.next) << round << " at " << c.at;
                ASSERT_EQ(text->PreviousWordStart(c.at), words.previous) << round << " at " << c.at;
                const text::ByteRange around = text->WordAround(c.at);
                ASSERT_EQ((std::pair{around.From, around.To}), (std::pair{words.aroundFrom, words.aroundTo}))
                    << round << " at " << c.at;
            }
            ASSERT_EQ(text->PreviousWordStart(bytes.size()), WordsAt(plain, bytes.size()).previous) << round;
            ASSERT_EQ(text->Utf16Size(), units) << round;
        }
    }
}

} // namespace

namespace {

// A long stored buffer is counted through its table of block sums: both
// counts, for a text of mixed widths split into pieces at odd bytes, at
// every character, against the plain division.
TEST(EditText, CountsThroughTheBlockTableMatchThePlainDivision)
{
    const std::vector<std::string> units = {"a", "\xD0\xB6", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80"};
    std::mt19937_64 random(11);
    std::string bytes;
    while (bytes.size() < 300000) {
        const std::string& unit = units[random() % units.size()];
        for (std::size_t k = random() % 700; k > 0; --k)
            bytes += unit;
    }
    const Plain plain(bytes);
    text::EditText text(bytes);
    text.Replace(100001, 7, text::EditText(bytes.substr(100001, 7))); // pieces cut at odd bytes
    std::size_t units16 = 0;
    for (std::size_t i = 0; i < plain.chars.size(); ++i) {
        const PlainChar& c = plain.chars[i];
        if (i % 97 == 0 || c.code > 0xFFFF) {
            ASSERT_EQ(text.CharOffset(c.at), i) << c.at;
            ASSERT_EQ(text.ByteOffsetOfChar(i), c.at) << i;
            ASSERT_EQ(text.Utf16Offset(c.at), units16) << c.at;
        }
        units16 += c.code > 0xFFFF ? 2u : 1u;
    }
    EXPECT_EQ(text.CharCount(), plain.chars.size());
}

} // namespace

namespace {

// The text `bytes` split into pieces at `cuts` (ascending offsets inside it).
text::EditText SplitAt(const std::string& bytes, const std::vector<std::size_t>& cuts)
{
    text::EditText text;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        text.Replace(text.Size(), 0, text::EditText(bytes.substr(from, cut - from)));
        from = cut;
    }
    text.Replace(text.Size(), 0, text::EditText(bytes.substr(from)));
    return text;
}

// What the offsets of a text should be, from the plain division: the byte
// offset of each count of UTF-16 units (inside a surrogate pair, the start of
// its character) and of characters, and the counts before each boundary.
struct Offsets {
    explicit Offsets(const Plain& plain) : size(plain.s.size())
    {
        for (const PlainChar& c : plain.chars) {
            unitsAt.emplace_back(c.at, byteOfUnits.size());
            byteOfUnits.insert(byteOfUnits.end(), c.code > 0xFFFF ? 2 : 1, c.at);
            byteOfChar.push_back(c.at);
        }
        unitsAt.emplace_back(size, byteOfUnits.size());
    }
    std::size_t ByteOfUnits(std::size_t units) const { return units < byteOfUnits.size() ? byteOfUnits[units] : size; }
    std::size_t ByteOfChar(std::size_t chars) const { return chars < byteOfChar.size() ? byteOfChar[chars] : size; }

    std::size_t size;
    std::vector<std::size_t> byteOfUnits;
    std::vector<std::size_t> byteOfChar;
    std::vector<std::pair<std::size_t, std::size_t>> unitsAt; // (boundary, units before it)
};

// Counts 0 to `near` and the last `near` up to one past the end, both ways.
void ExpectOffsetsNearTheEnds(const text::EditText& text, const Offsets& expected, std::size_t near,
                              const std::string& where)
{
    const auto counts = [near](std::size_t total) {
        std::vector<std::size_t> out;
        for (std::size_t k = 0; k <= total + 1; ++k)
            if (k <= near || k + near >= total)
                out.push_back(k);
        return out;
    };
    for (const std::size_t units : counts(expected.byteOfUnits.size()))
        EXPECT_EQ(text.ByteOffset(units), expected.ByteOfUnits(units)) << where << ", units " << units;
    for (const std::size_t chars : counts(expected.byteOfChar.size()))
        EXPECT_EQ(text.ByteOffsetOfChar(chars), expected.ByteOfChar(chars)) << where << ", chars " << chars;
    for (std::size_t i = 0; i < expected.unitsAt.size(); ++i) {
        if (i > near && i + near < expected.unitsAt.size())
            continue;
        const auto [at, units] = expected.unitsAt[i];
        EXPECT_EQ(text.Utf16Offset(at), units) << where << ", at " << at;
        EXPECT_EQ(text.CharOffset(at), i) << where << ", at " << at;
    }
}

// The text's bytes in hex and where it is cut, for a failure's message.
std::string Cuts(const std::string& bytes, const std::vector<std::size_t>& cuts)
{
    std::string out;
    for (std::size_t k = 0; k < bytes.size() && k < 16; ++k) {
        static const char kHex[] = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(bytes[k]);
        out += {kHex[byte >> 4], kHex[byte & 15], ' '};
    }
    out += bytes.size() > 16 ? "... cut at" : "cut at";
    for (const std::size_t cut : cuts)
        out += ' ' + std::to_string(cut);
    return out;
}

// Short texts of characters of every width, whole and broken, at the start
// and the end: where a piece starts inside a character, its count lies below
// the count at that character's start, below zero right at the text's start.
// (Written in hex throughout: "a" is \x61, "b" \x62, "x" \x78.)
const std::vector<std::string> kEdgeTexts = {
    "\x61\xE2\x80\x83",         "\xE2\x80\x83\x61",
    "\xF0\x9F\x98\x80\x61\x62", "\x61\xF0\x9F\x98\x80\x62",
    "\x61\x62\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80\xF0\x9D\x84\x9E",
    "\xD0\xB6\xD0\xB6",         "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E\x80",
    "\xE2\x80\x78\xF0\x9F\x98", "\x80\xF0\x9F\x98\x80\xE2\x82",
};

// Every count of a short text, split into two and three pieces at every byte.
TEST(EditText, OffsetsMatchThePlainDivisionWhereverPiecesAreCut)
{
    for (const std::string& bytes : kEdgeTexts) {
        const Offsets expected{Plain(bytes)};
        const std::size_t all = bytes.size() + 2;
        for (std::size_t first = 1; first < bytes.size(); ++first) {
            ExpectOffsetsNearTheEnds(SplitAt(bytes, {first}), expected, all, Cuts(bytes, {first}));
            for (std::size_t second = first + 1; second < bytes.size(); ++second)
                ExpectOffsetsNearTheEnds(SplitAt(bytes, {first, second}), expected, all, Cuts(bytes, {first, second}));
        }
    }
}

// The same texts at both ends of a long one of mixed widths, whose middle
// piece is counted through its table of block sums, cut at every byte near
// either end.
TEST(EditText, OffsetsNearBothEndsOfALongTextMatchThePlainDivision)
{
    std::string middle;
    while (middle.size() < 70000)
        middle += "a\xD0\xB6\xE2\x82\xAC\xF0\x9F\x98\x80 ";
    for (const std::string& edge : kEdgeTexts) {
        std::string bytes = edge;
        bytes += middle;
        bytes += edge;
        const Offsets expected{Plain(bytes)};
        for (std::size_t k = 1; k <= edge.size() + 4; ++k) {
            for (const std::vector<std::size_t>& cuts :
                 {std::vector<std::size_t>{k}, std::vector<std::size_t>{bytes.size() - k},
                  std::vector<std::size_t>{k, bytes.size() - k}}) {
                const text::EditText text = SplitAt(bytes, cuts);
                ASSERT_EQ(test_support::EditTextPeer::PieceCount(text), cuts.size() + 1);
                ExpectOffsetsNearTheEnds(text, expected, 12, Cuts(bytes, cuts));
            }
        }
    }
}

} // namespace
