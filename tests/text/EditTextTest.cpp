// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The text model of the edits: edits against a plain string, and copies
// that share buffers staying as they were. Characters, words and UTF-16
// counts: EditTextUnitsTest.cpp.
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
using test_support::reference::PlainWords;
using test_support::reference::UnitsBefore;
using test_support::reference::WordsAt;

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

} // namespace
