// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Reading bounds from text, writing numbers, and the failure display text.

#include "runtime/Conversion.h"
#include "runtime/Failures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace {

struct ReadCase {
    std::string text;
    std::optional<std::int32_t> value; // nothing: rejected
};

std::optional<std::int32_t> Read(const std::string& text)
{
    try {
        return runtime::IntegerFromText(text);
    } catch (const EConvertError& failure) {
        EXPECT_EQ(failure.Message(), "'" + text + "' is not a valid integer value");
        return std::nullopt;
    }
}

std::vector<ReadCase> ReadCases()
{
    return {
        // The documented examples.
        {"42", 42},
        {"   42", 42},
        {"+42", 42},
        {"-42", -42},
        {"007", 7},
        {"$1F", 31},
        {"0x1f", 31},
        {"X10", 16},
        {"-0x10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"42 ", std::nullopt},
        {"- 42", std::nullopt},
        {"--42", std::nullopt},
        {"4 2", std::nullopt},
        {"", std::nullopt},
        {"0x", std::nullopt},
        {"1e3", std::nullopt},
        // Decimal limits, both signs, and the digit limit with leading zeros.
        {"2147483646", 2147483646},
        {"-2147483647", -2147483647},
        {"-2147483649", std::nullopt},
        {"+2147483647", 2147483647},
        {"+2147483648", std::nullopt},
        {"21474836470", std::nullopt},
        {"99999999999", std::nullopt},
        {"000000000000002147483647", 2147483647},
        {"-0", 0},
        {"0", 0},
        {"012", 12},
        // Hexadecimal: every prefix, the 32-bit pattern, wrap-around under '-'.
        {"$A", 10},
        {"0x0F", 15},
        {"0XfF", 255},
        {"xff", 255},
        {"Xff", 255},
        {"$7FFFFFFF", 2147483647},
        {"$80000000", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"-$FFFFFFFF", 1},
        {"-$80000000", INT32_MIN},
        {"-$10", -16},
        {"+$10", 16},
        {"$000000000FFFFFFFF", -1},
        {"$100000000", std::nullopt},
        {"$123456789", std::nullopt},
        {"$FFFFFFFF0", std::nullopt},
        // Prefixes, signs and blanks on their own or out of place.
        {"$", std::nullopt},
        {"x", std::nullopt},
        {"0X", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"   ", std::nullopt},
        {"  -", std::nullopt},
        {"-$", std::nullopt},
        {"+-1", std::nullopt},
        {"-+1", std::nullopt},
        {"$-1", std::nullopt},
        {"0x-1", std::nullopt},
        {"00x1", std::nullopt},
        {"0$1", std::nullopt},
        {"$$1", std::nullopt},
        {"0xx1", std::nullopt},
        {"1-", std::nullopt},
        {"$1G", std::nullopt},
        {"0x1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"  +7", 7},
        {" $ff", 255},
        {" -0x7fffffff", -2147483647},
        // Only the blank is skipped: tabs and other spaces are not.
        {"\t42", std::nullopt},
        {"42\t", std::nullopt},
        {"\n42", std::nullopt},
        {std::string("4\0"
                     "2",
                     3),
         std::nullopt},
    };
}

TEST(IntegerFromText, ReadsTheAcceptedFormsAndRejectsTheRest)
{
    for (const auto& c : ReadCases()) {
        SCOPED_TRACE("text: [" + c.text + "]");
        EXPECT_EQ(Read(c.text), c.value);
    }
}

// A field that hands its text over in runs cut at the places given.
class RunsField final : public Field {
public:
    RunsField(std::string text, std::vector<std::size_t> cuts) : text_(std::move(text)), cuts_(std::move(cuts)) {}
    std::string Text() const override
    {
        ADD_FAILURE() << "the text was copied";
        return text_;
    }
    void SetText(std::string) override {}
    void ReadText(const std::function<bool(std::string_view)>& visit) const override
    {
        std::size_t from = 0;
        for (const std::size_t cut : cuts_) {
            if (!visit(std::string_view(text_).substr(from, cut - from)))
                return;
            from = cut;
        }
        visit(std::string_view(text_).substr(from));
    }

private:
    std::string text_;
    std::vector<std::size_t> cuts_;
};

std::optional<std::int32_t> ReadField(const RunsField& field, const std::string& text)
{
    try {
        return runtime::IntegerFromField(field);
    } catch (const EConvertError& failure) {
        EXPECT_EQ(failure.Message(), "'" + text + "' is not a valid integer value");
        return std::nullopt;
    }
}

// Read from a field, in runs cut anywhere (one cut at every place, and a
// run for every byte, empty runs too), every text reads as it does whole,
// and the message quotes it whole.
TEST(IntegerFromField, ReadsTheTextInRunsCutAnywhereAsWhole)
{
    for (const auto& c : ReadCases()) {
        SCOPED_TRACE("text: [" + c.text + "]");
        for (std::size_t cut = 0; cut <= c.text.size(); ++cut)
            EXPECT_EQ(ReadField(RunsField(c.text, {cut}), c.text), c.value) << "cut at " << cut;
        std::vector<std::size_t> everyByte;
        for (std::size_t at = 0; at <= c.text.size(); ++at)
            everyByte.insert(everyByte.end(), {at, at});
        EXPECT_EQ(ReadField(RunsField(c.text, everyByte), c.text), c.value);
    }
}

TEST(IntegerFromText, MessageQuotesTheTextExactlyAsRead)
{
    for (const std::string text : {"", " 12 ", "100%s", "'quoted'", "Введите"}) {
        try {
            runtime::IntegerFromText(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const Exception& failure) {
            EXPECT_STREQ(failure.ClassName(), "EConvertError");
            EXPECT_EQ(failure.Message(), "'" + text + "' is not a valid integer value");
        }
    }
}

// A rejected text large enough to be copied into its message by several
// threads (a pasted answer), handed over whole or in runs cut at places that
// fall inside the threads' parts and off page boundaries: the message holds
// every byte where it belongs. The bytes depend on their position, so a part
// copied to the wrong place or left out shows.
TEST(IntegerFromField, HugeRejectedTextIsQuotedWholeFromEveryRun)
{
    constexpr std::size_t kSize = (std::size_t{96} << 20) + 7;
    std::string text(kSize, '\0');
    for (std::size_t i = 0; i < kSize; ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);
    const std::string_view suffix = "' is not a valid integer value";
    const std::vector<std::vector<std::size_t>> cutsOfEachCase{
        {},
        {1, 4097, (std::size_t{33} << 20) + 3, (std::size_t{33} << 20) + 3, kSize - 1},
        {std::size_t{48} << 20, kSize},
    };
    for (const auto& cuts : cutsOfEachCase) {
        SCOPED_TRACE(testing::Message() << cuts.size() << " cuts");
        const RunsField field(text, cuts);
        try {
            runtime::IntegerFromField(field);
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& failure) {
            const std::string& message = failure.Message();
            ASSERT_EQ(message.size(), 1 + kSize + suffix.size());
            EXPECT_EQ(message.front(), '\'');
            EXPECT_TRUE(std::string_view(message).substr(1, kSize) == text);
            EXPECT_EQ(std::string_view(message).substr(1 + kSize), suffix);
        }
    }
}

TEST(FailureDisplayText, AppendsAFullStopOnlyAfterCharactersAboveIt)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Range check error", "Range check error."},
        {"'' is not a valid integer value", "'' is not a valid integer value."},
        {"", ""},
        {"ends.", "ends."},
        {"ends,", "ends,"},
        {"ends-", "ends-"},
        {"ends ", "ends "},
        {"ends!", "ends!"},
        {"ends\n", "ends\n"},
        {"ends/", "ends/."},
        {"ends?", "ends?."},
        {"ends:", "ends:."},
        {"ends'", "ends'"},
        {"число ё", "число ё."}, // bytes of UTF-8 letters are above '.'
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(runtime::FailureDisplayText(message), shown) << "message: [" << message << "]";
}

TEST(Failures, CarryTheirMessagesAndClassNames)
{
    EXPECT_EQ(ERangeError().Message(), "Range check error");
    EXPECT_STREQ(ERangeError().ClassName(), "ERangeError");
    EXPECT_EQ(EOutOfMemory().Message(), "Out of memory");
    EXPECT_STREQ(EOutOfMemory().ClassName(), "EOutOfMemory");
    const Exception& base = EConvertError("bad");
    EXPECT_STREQ(base.ClassName(), "EConvertError");
    EXPECT_STREQ(base.what(), "bad");
}

} // namespace
