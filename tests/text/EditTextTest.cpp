// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The text model of the edits: edits against a plain string, characters and
// boundaries in well-formed and broken UTF-8, words, UTF-16 offsets, and
// copies that share buffers staying as they were.
#include "text/EditText.h"
#include "runtime/GeneratedText.h"
#include "support/EditTextPeer.h"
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

// The plain model of random edits: the text in a std::string, divided into
// characters by the rules of UTF-8 written out plainly (a well-formed
// sequence is one character, any other byte one of its own).
struct PlainChar {
    std::size_t at;
    std::size_t length;
    char32_t code;
};

std::vector<PlainChar> PlainChars(const std::string& s)
{
    std::vector<PlainChar> out;
    out.reserve(s.size());
    const auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
    for (std::size_t at = 0; at < s.size();) {
        const unsigned lead = byte(at);
        if (lead < 0x80) {
            out.push_back({at++, 1, lead});
            continue;
        }
        std::size_t length = 1;
        char32_t code = 0xFFFD;
        // (length, the second byte's lowest and highest value) by lead byte.
        struct Form {
            unsigned from, to;
            std::size_t length;
            unsigned low, high;
        };
        static const Form forms[] = {{0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF},
                                     {0xE1, 0xEC, 3, 0x80, 0xBF}, {0xED, 0xED, 3, 0x80, 0x9F},
                                     {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
                                     {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F}};
        for (const Form& f : forms) {
            if (lead < f.from || lead > f.to || at + f.length > s.size() || byte(at + 1) < f.low ||
                byte(at + 1) > f.high)
                continue;
            bool ok = true;
            for (std::size_t k = 2; k < f.length; ++k)
                ok = ok && byte(at + k) >= 0x80 && byte(at + k) <= 0xBF;
            if (!ok)
                continue;
            length = f.length;
            code = lead & (0x7Fu >> f.length);
            for (std::size_t k = 1; k < f.length; ++k)
                code = (code << 6) | (byte(at + k) & 0x3Fu);
        }
        out.push_back({at, length, code});
        at += length;
    }
    return out;
}

// A text with its division into characters, made once per state.
struct Plain {
    explicit Plain(std::string bytes) : s(std::move(bytes)), chars(PlainChars(s)) {}
    std::string s;
    std::vector<PlainChar> chars;

    // Index of the first character starting at or after `at`.
    std::size_t IndexAt(std::size_t at) const
    {
        return static_cast<std::size_t>(std::lower_bound(chars.begin(), chars.end(), at,
                                                         [](const PlainChar& c, std::size_t v) { return c.at < v; }) -
                                        chars.begin());
    }
    std::size_t Start(std::size_t i) const { return i < chars.size() ? chars[i].at : s.size(); }
    // The character boundary at or before `at`.
    std::size_t SnapBack(std::size_t at) const
    {
        if (at >= s.size())
            return s.size();
        const std::size_t i = IndexAt(at);
        return i < chars.size() && chars[i].at == at ? at : chars[i - 1].at;
    }
    // UTF-16 units of s[0, at) (a boundary): two for a code point above U+FFFF.
    std::size_t UnitsBefore(std::size_t at) const
    {
        std::size_t units = 0;
        for (std::size_t i = 0; i < chars.size() && chars[i].at < at; ++i)
            units += chars[i].code > 0xFFFF ? 2u : 1u;
        return units;
    }
    // The last boundary with at most `units` units before it.
    std::size_t BoundaryAfterUnits(std::size_t units) const
    {
        for (const PlainChar& c : chars) {
            const std::size_t width = c.code > 0xFFFF ? 2 : 1;
            if (width > units)
                return c.at;
            units -= width;
        }
        return s.size();
    }
};

std::size_t UnitsBefore(const std::string& s, std::size_t at)
{
    return Plain(s).UnitsBefore(at);
}

// Ctrl+Right, Ctrl+Left and a double click from boundary `at`, character by
// character over the plain division.
struct PlainWords {
    std::size_t next, previous, aroundFrom, aroundTo;
};

PlainWords WordsAt(const Plain& plain, std::size_t at)
{
    const std::vector<PlainChar>& chars = plain.chars;
    const std::size_t i = plain.IndexAt(at); // the character at `at`
    const auto kind = [&](std::size_t k) { return test_support::reference::WordClassOf(chars[k].code); };
    PlainWords w{};
    std::size_t k = i;
    if (k < chars.size() && kind(k) != test_support::reference::WordClass::Blank) {
        for (const test_support::reference::WordClass first = kind(k); k < chars.size() && kind(k) == first;)
            ++k;
    }
    while (k < chars.size() && kind(k) == test_support::reference::WordClass::Blank)
        ++k;
    w.next = plain.Start(k);
    k = i;
    while (k > 0 && kind(k - 1) == test_support::reference::WordClass::Blank)
        --k;
    if (k > 0) {
        for (const test_support::reference::WordClass last = kind(k - 1); k > 0 && kind(k - 1) == last;)
            --k;
    }
    w.previous = plain.Start(k);
    if (chars.empty())
        return w;
    const std::size_t c = std::min(i, chars.size() - 1);
    std::size_t first = c;
    while (first > 0 && kind(first - 1) == kind(c))
        --first;
    std::size_t end = c + 1;
    while (end < chars.size() && kind(end) == kind(c))
        ++end;
    w.aroundFrom = plain.Start(first);
    w.aroundTo = plain.Start(end);
    return w;
}

// A text produced on demand, every byte depending on its offset, so that a
// piece read from the wrong place shows.
class PatternText final : public runtime::GeneratedText {
public:
    explicit PatternText(std::uint64_t size) : size_(size) {}
    std::uint64_t Size() const noexcept override { return size_; }
    bool Ascii() const noexcept override { return true; }
    void Write(std::uint64_t from, std::size_t length, char* out) const noexcept override
    {
        for (std::size_t i = 0; i < length; ++i)
            out[i] = At(from + i);
    }
    static char At(std::uint64_t i) { return "0123456789; ab"[(i * 5 + i / 14) % 14]; }
    std::string Plain() const
    {
        std::string out(size_, ' ');
        Write(0, out.size(), out.data());
        return out;
    }

private:
    std::uint64_t size_;
};

// The characters random texts are made of. With ASCII only, UTF-16 counts
// take their quick way over whole pieces; with Cyrillic and two-, three- and
// four-byte sequences among them they must not, and a piece copied from one
// text into another has to keep telling the two apart.
struct Alphabet {
    const char* name;
    std::vector<std::string> characters;
    // Pieces of 70 000 characters now and then, which their buffers' block
    // tables count, and fewer rounds.
    bool longPieces = false;
    // The text starts as a generated one of this many bytes.
    std::size_t generated = 0;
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
    const bool longPieces = GetParam().longPieces;
    const int rounds = longPieces ? 6 : 200;
    for (int round = 0; round < rounds; ++round) {
        Plain reference(randomText(random() % 40));
        text::EditText text(reference.s);
        if (GetParam().generated > 0) {
            const auto generator = std::make_shared<PatternText>(GetParam().generated + random() % 100);
            text = text::EditText(generator);
            reference = Plain(generator->Plain());
        }
        std::vector<std::pair<text::EditText, std::string>> copies;
        for (int step = 0; step < 60; ++step) {
            SCOPED_TRACE(testing::Message() << "round " << round << " step " << step);
            std::string next = reference.s;
            const std::size_t from = reference.SnapBack(random() % (next.size() + 1));
            const std::size_t length = reference.SnapBack(from + random() % 8) - from;
            std::string with = randomText(random() % 4);
            if (random() % 10 == 0)
                with.assign(5000, 'L'); // a buffer of its own
            if (longPieces && random() % 8 == 0)
                with = randomText(70000);
            switch (random() % 5) {
            case 0: { // insert a part of the text itself
                const std::size_t partFrom = reference.SnapBack(random() % (next.size() + 1));
                const std::size_t partLength = reference.SnapBack(partFrom + 7) - partFrom;
                const text::EditText part = text.Part(partFrom, partLength);
                const std::string partBytes = next.substr(partFrom, partLength);
                ASSERT_EQ(part.Utf16Size(), UnitsBefore(partBytes, partBytes.size()));
                text.Replace(from, length, part);
                next.replace(from, length, partBytes);
                break;
            }
            case 1: // paste some of a copy taken earlier, as it was then
                if (!copies.empty()) {
                    const auto& [copy, bytes] = copies[random() % copies.size()];
                    const Plain copied(bytes);
                    const std::size_t partFrom = copied.SnapBack(random() % (bytes.size() + 1));
                    const std::size_t partLength = copied.SnapBack(partFrom + random() % 24) - partFrom;
                    text.Replace(from, length, copy.Part(partFrom, partLength));
                    next.replace(from, length, bytes, partFrom, partLength);
                    break;
                }
                [[fallthrough]];
            case 2:
                copies.emplace_back(text, next);
                [[fallthrough]];
            default:
                text.Replace(from, length, with);
                next.replace(from, length, with);
            }
            reference = Plain(std::move(next));
            const std::string& bytes = reference.s;
            ASSERT_EQ(text.Size(), bytes.size());
            ASSERT_EQ(text.Bytes(), bytes);
            ASSERT_TRUE(text.Equals(bytes));
            const std::size_t sliceFrom = random() % (bytes.size() + 1);
            ASSERT_EQ(text.Bytes(sliceFrom, 9), bytes.substr(sliceFrom, 9));
            // UTF-16 offsets both ways, at a boundary and at any count of
            // units up to it (inside a surrogate pair too).
            const std::size_t at = reference.SnapBack(random() % (bytes.size() + 1));
            const std::size_t units = reference.UnitsBefore(at);
            ASSERT_EQ(text.Utf16Offset(at), units) << at;
            ASSERT_EQ(text.ByteOffset(units), at) << units;
            const std::size_t anyUnits = random() % (units + 2);
            ASSERT_EQ(text.ByteOffset(anyUnits), reference.BoundaryAfterUnits(anyUnits)) << anyUnits;
            // Character offsets both ways, and past the end.
            const std::size_t chars = reference.IndexAt(at);
            ASSERT_EQ(text.CharOffset(at), chars) << at;
            ASSERT_EQ(text.ByteOffsetOfChar(chars), at) << chars;
            ASSERT_EQ(text.ByteOffsetOfChar(reference.chars.size() + random() % 3), bytes.size());
            // Word moves from a boundary, and from the ends.
            for (const std::size_t start : {at, std::size_t{0}, bytes.size()}) {
                const PlainWords words = WordsAt(reference, start);
                ASSERT_EQ(text.NextWordStart(start), words.next) << start;
                ASSERT_EQ(text.PreviousWordStart(start), words.previous) << start;
                const text::ByteRange around = text.WordAround(start);
                if (!bytes.empty()) {
                    ASSERT_EQ((std::pair{around.From, around.To}), (std::pair{words.aroundFrom, words.aroundTo}))
                        << start;
                }
            }
        }
        ASSERT_EQ(text.Utf16Size(), reference.UnitsBefore(reference.s.size()));
        // Copies taken along the way, sharing buffers that later edits added
        // to, are as they were.
        for (const auto& [copy, bytes] : copies) {
            ASSERT_EQ(copy.Bytes(), bytes);
            ASSERT_EQ(copy.Utf16Size(), UnitsBefore(bytes, bytes.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RandomEdits,
    testing::Values(Alphabet{"ascii", {"a", "b", "c", "x", "y", "z", "3", ";", " "}},
                    Alphabet{"mixed",
                             {"a", "3", " ", "\xD0\xB6", "\xD0\x81", "\xC3\xA9", "\xE2\x82\xAC", "\xE4\xB8\xAD",
                              "\xF0\x9D\x84\x9E", "\xF0\x9F\x98\x80", "\xC2\xA0", "\xE3\x80\x80", "\xE2\x80\x94",
                              "\xEF\xBF\xBD"}},
                    // Bytes that are no part of a sequence, and parts of
                    // sequences that may come together across pieces.
                    Alphabet{"broken",
                             {"a", " ", ";", "\x80", "\xFF", "\xC0", "\xD0", "\xB0", "\xE2\x82", "\xAC", "\xF0\x9F",
                              "\x98\x80", "\xD0\xB6", "\xE2\x80\x80", "\xC2\xA0"}},
                    Alphabet{"long",
                             {"a", "3", " ", ";", "\xD0\xB6", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x80", "\xE2\x82"},
                             true},
                    Alphabet{"generated", {"a", "3", " ", ";", "\xD0\xB6", "\xF0\x9F\x98\x80", "\x80"}, false, 300}),
    [](const testing::TestParamInfo<Alphabet>& param) { return std::string(param.param.name); });

TEST(EditText, FrozenCopiesStayAsTheyWereAndShareLargeBuffers)
{
    text::EditText text(std::string(100000, '3'));
    text.Replace(text.Size(), 0, "ab");
    const text::EditText frozen = text.Frozen();
    // Typing goes on into the buffer the frozen copy's "ab" came from.
    for (int i = 0; i < 5000; ++i)
        text.Replace(text.Size(), 0, "c");
    text.Replace(0, 1, "x");
    EXPECT_EQ(frozen.Size(), 100002u);
    EXPECT_EQ(frozen.Bytes(99998, 4), "33ab");
    EXPECT_EQ(test_support::EditTextPeer::PieceCount(frozen), 2u);

    // Only the large buffer is shared; nothing of a buffer typing still
    // goes into, which may move when it grows.
    EXPECT_TRUE(test_support::EditTextPeer::SharesGrowingBuffer(text));
    EXPECT_FALSE(test_support::EditTextPeer::SharesGrowingBuffer(frozen));
}

TEST(EditText, StoredRangeOnlyWithinOneStoredPiece)
{
    // "0123456789" stored, then a generated piece: bytes that are produced
    // only while visited can never be handed out as a lasting view.
    text::EditText text(std::string("0123456789"));
    text.Replace(text.Size(), 0, text::EditText(std::make_shared<PatternText>(100)));
    struct Row {
        std::size_t From, Length;
        std::string_view Expected;
    };
    const Row rows[] = {
        {0, 10, "0123456789"},
        {3, 4, "3456"},
        {9, 1, "9"},
        {9, 2, ""},    // into the generated piece
        {10, 5, ""},   // generated
        {0, 0, ""},    // empty
        {105, 10, ""}, // beyond the end
    };
    for (const Row& row : rows)
        EXPECT_EQ(text.StoredRange(row.From, row.Length), row.Expected) << row.From << "+" << row.Length;
    const std::string_view kept = text.StoredRange(2, 5);
    const text::EditText copy = text;
    text = text::EditText();
    EXPECT_EQ(kept, "23456"); // the copy keeps the buffer alive
    EXPECT_EQ(copy.Size(), 110u);
}

TEST(EditText, TypingAtTheEndKeepsOnePiecePerRun)
{
    text::EditText text(std::string(100000, '3'));
    for (int i = 0; i < 1000; ++i)
        text.Replace(text.Size(), 0, "x");
    EXPECT_EQ(test_support::EditTextPeer::PieceCount(text), 2u);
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
