// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// What an error box shows of a failure's message: a message of up to 400
// characters whole, a longer one by its first and last 150 with " … "
// between, cut between characters as the edits divide them, with the full
// stop the whole message would get.

#include "runtime/FailureExcerpt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Repeat(const std::string& piece, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

const std::string kMarker = " \xE2\x80\xA6 "; // " … "
const std::string kSmile = "\xF0\x9F\x98\x80";

struct Case {
    const char* Name;
    std::string Message;
    std::string Shown;
};

} // namespace

TEST(FailureDisplayExcerpt, ShowsShortMessagesWholeAndLongOnesByTheirEnds)
{
    const std::vector<Case> cases = {
        // Up to 400 code points a message is shown whole, with the "." rule.
        {"empty", "", ""},
        {"short", "Range check error", "Range check error."},
        {"400 code points", Repeat("a", 400), Repeat("a", 400) + "."},
        // 800 bytes, still 400 code points: the limit counts code points.
        {"400 Cyrillic letters", Repeat("ж", 400), Repeat("ж", 400) + "."},
        {"400 code points ending in a blank", Repeat("a", 399) + " ", Repeat("a", 399) + " "},

        // Longer: the first and the last 150 code points, " … " between.
        {"401 code points", Repeat("h", 150) + Repeat("m", 101) + Repeat("t", 150),
         Repeat("h", 150) + kMarker + Repeat("t", 150) + "."},
        {"Cyrillic across the head's cut", Repeat("a", 149) + "Жи" + Repeat("m", 200) + Repeat("t", 150),
         Repeat("a", 149) + "Ж" + kMarker + Repeat("t", 150) + "."},
        {"Cyrillic across the tail's cut", Repeat("h", 150) + Repeat("m", 200) + "ёЁ" + Repeat("t", 149),
         Repeat("h", 150) + kMarker + "Ё" + Repeat("t", 149) + "."},
        {"four-byte code points at both cuts",
         Repeat("a", 149) + Repeat(kSmile, 2) + Repeat("m", 200) + Repeat(kSmile, 2) + Repeat("t", 149),
         Repeat("a", 149) + kSmile + kMarker + kSmile + Repeat("t", 149) + "."},
        {"three-byte code points throughout", Repeat("€", 1000), Repeat("€", 150) + kMarker + Repeat("€", 150) + "."},
        {"line breaks kept as they are", Repeat("h\n", 75) + Repeat("m", 300) + Repeat("t\n", 75),
         Repeat("h\n", 75) + kMarker + Repeat("t\n", 75)},
        // A byte that cannot be part of a code point counts as one.
        {"stray bytes counted one each", Repeat("\xFF", 401),
         Repeat("\xFF", 150) + kMarker + Repeat("\xFF", 150) + "."},
        // Characters are counted as the edits count them: an overlong form or a
        // surrogate is no sequence, each of its bytes one character.
        {"C0 80 is two characters", Repeat("\xC0\x80", 300),
         Repeat("\xC0\x80", 75) + kMarker + Repeat("\xC0\x80", 75) + "."},
        {"an encoded surrogate is three characters", Repeat("\xED\xA0\x80", 134),
         Repeat("\xED\xA0\x80", 50) + kMarker + Repeat("\xED\xA0\x80", 50) + "."},

        // The "." rule applies to the message's real end.
        {"ends in a blank", Repeat("h", 150) + Repeat("m", 300) + Repeat("t", 149) + " ",
         Repeat("h", 150) + kMarker + Repeat("t", 149) + " "},
        {"ends in a full stop", Repeat("h", 150) + Repeat("m", 300) + Repeat("t", 149) + ".",
         Repeat("h", 150) + kMarker + Repeat("t", 149) + "."},
        {"ends in a question mark", Repeat("h", 150) + Repeat("m", 300) + Repeat("t", 149) + "?",
         Repeat("h", 150) + kMarker + Repeat("t", 149) + "?."},
        {"ends in a Cyrillic letter", Repeat("h", 150) + Repeat("m", 300) + Repeat("t", 149) + "я",
         Repeat("h", 150) + kMarker + Repeat("t", 149) + "я."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runtime::FailureDisplayExcerpt(c.Message), c.Shown) << c.Name;
}
