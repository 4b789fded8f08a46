// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The marked states the edit tests are written in: a slip in a case's marks
// must fail that case, not quietly test another state.

#include "support/EditMarks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using test_support::MarkedState;
using test_support::Marks;
using test_support::ParseMarks;

TEST(EditMarks, MalformedMarksThrow)
{
    const char* const malformed[] = {
        "",                   // no caret at all
        "abc",                // no caret
        "^abc",               // an anchor but no caret
        "a|b|c",              // two carets
        "||",                 // two carets, side by side
        "^a^b|",              // two anchors
        "ab^|",               // an anchor at the caret
        "|^ab",               // the same, the other order
        "\xD0|\xB6",          // a caret inside a two-byte sequence
        "\xF0\x9D^\x84\x9E|", // an anchor inside a four-byte sequence
    };
    for (const char* marked : malformed)
        EXPECT_THROW(ParseMarks(marked), std::invalid_argument) << '"' << marked << '"';
}

TEST(EditMarks, WellFormedMarksParseAndWriteBack)
{
    struct Case {
        const char* Marked;
        const char* Text;
        std::size_t Caret, Anchor;
    };
    const Case cases[] = {
        {"|", "", 0, 0},        {"ab|", "ab", 2, 2},    {"|ab", "ab", 0, 0},
        {"a^bc|", "abc", 3, 1}, {"a|bc^", "abc", 1, 3}, {"\xD0\xB6|\xD0\xB6", "\xD0\xB6\xD0\xB6", 2, 2},
    };
    for (const Case& c : cases) {
        const MarkedState state = ParseMarks(c.Marked);
        EXPECT_EQ(state.Text, c.Text) << c.Marked;
        EXPECT_EQ(state.Caret, c.Caret) << c.Marked;
        EXPECT_EQ(state.Anchor, c.Anchor) << c.Marked;
        EXPECT_EQ(Marks(state.Text, state.Caret, state.Anchor), c.Marked);
    }
}

} // namespace
