// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The multiples-of-three search: answers, failures, and the state it keeps.

#include "runtime/Failures.h"
#include "search/MultiplesText.h"
#include "search/Search.h"
#include "support/AddressSpaceLimit.h"
#include "support/Reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// A field that remembers every text it was given.
class RecordingField final : public Field {
public:
    // The starting text goes straight into text_ and not into writes, so writes holds only what
    // came through SetText.
    explicit RecordingField(std::string text = {}) : text_(std::move(text)) {}
    std::string Text() const override { return text_; }
    void SetText(std::string text) override
    {
        // The shortened copy has to be taken before the next line moves the text away. A text of
        // 64 bytes is kept whole and one of 65 becomes its first 64 bytes and "...", which keeps a
        // failure message readable; the full text is had from Held().
        writes.push_back(text.size() > 64 ? text.substr(0, 64) + "..." : text);
        text_ = std::move(text);
    }
    const std::string& Held() const { return text_; }
    std::vector<std::string> writes;

private:
    std::string text_;
};

// What one search left behind: the text in the result field, and the message of the exception if
// there was one.
struct Answer {
    std::string text;
    std::string failure; // message; empty on success
};

// Runs one search on in-memory fields and turns a thrown Exception into a message that can be
// compared. The result starts out with text in it, so that a search which fails to empty it shows.
// The search also sets RangeStart, RangeEnd, RangeSpan and RangeValues, which outlive the call;
// some tests call this only for that effect and drop the answer.
Answer Search(const std::string& a, const std::string& b, std::string before = "old text")
{
    const runtime::MemoryField lower(a);
    const runtime::MemoryField upper(b);
    runtime::MemoryField result(std::move(before));
    try {
        FindMultiplesOfThree(lower, upper, result);
        return {result.View(), ""};
    } catch (const Exception& failure) {
        // An EXPECT does not leave the function, so the answer is still returned and the caller's
        // own comparisons run as well.
        EXPECT_TRUE(result.View().empty()) << "result not emptied after: " << failure.Message();
        return {result.View(), failure.Message()};
    }
}

// One row of the table: the two bounds as typed, then the expected text and message. A row that
// expects a failure expects an empty text too.
struct SearchCase {
    std::string a, b;
    std::string text;
    std::string failure;
};

TEST(FindMultiplesOfThree, AnswersAndFailures)
{
    // Starts with the closing quote, so a row puts an opening quote and the rejected input before
    // it. The row for the empty input writes both quotes itself and therefore drops this one with
    // substr(1).
    const std::string notInteger = "' is not a valid integer value";
    // The length is b - a + 1: "6" to "5" gives 0 and succeeds with no text, while "6" to "4"
    // gives -1 and is refused. Some of the far bounds would look harmless in 32-bit arithmetic:
    // from 2147483640 to -2147483640 the difference is -4294967280, which wraps to 16, and the
    // full 32-bit range has 4294967296 values, which wraps to 0.
    const std::vector<SearchCase> cases = {
        {"1", "10", "3; 6; 9; ", ""},
        {"-7", "7", "3; 6; ", ""},
        {"10", "11", "", ""},
        {"3", "3", "3; ", ""},
        {"4", "4", "", ""},
        {"-5", "5", "3; ", ""},
        {"-10", "-1", "", ""},
        {"0", "0", "", ""},
        {"-3", "3", "3; ", ""},
        {"6", "5", "", ""},
        {"6", "4", "", "Range check error"},
        {" 12", "12", "12; ", ""},
        {"12 ", "12", "", "'12 " + notInteger},
        {"", "10", "", "''" + notInteger.substr(1)},
        {"abc", "", "", "'abc" + notInteger}, // only the lower bound is reported
        {"1", "ten", "", "'ten" + notInteger},
        {"$A", "0x0F", "12; 15; ", ""},
        {"2147483646", "2147483647", "2147483646; ", ""},
        {"2147483647", "2147483647", "", ""},
        {"9990", "10010", "9990; 9993; 9996; 9999; 10002; 10005; 10008; ", ""},
        {"99999", "100005", "99999; 100002; 100005; ", ""},
        {"2147473647", "2147473660", "2147473647; 2147473650; 2147473653; 2147473656; 2147473659; ", ""},
        // True lengths that do not fit the sequence, however the bounds lie.
        {"0", "536870911", "", "Range check error"},
        {"-536870911", "0", "", "Range check error"},
        {"0", "2147483647", "", "Range check error"},
        {"2147483640", "-2147483640", "", "Range check error"},
        {"-2147483648", "2147483647", "", "Range check error"},
        {"2147483647", "-2147483648", "", "Range check error"},
        {"5", "-2147483648", "", "Range check error"},
    };
    // The rows run one after another on the same kept state, so each also checks that nothing left
    // by the row before reaches its answer.
    for (const auto& c : cases) {
        SCOPED_TRACE("a=[" + c.a + "] b=[" + c.b + "]");
        const Answer answer = Search(c.a, c.b);
        EXPECT_EQ(answer.failure, c.failure);
        EXPECT_EQ(answer.text, c.text);
    }
}

TEST(FindMultiplesOfThree, EmptiesTheResultFirstAndWritesTheAnswerOnce)
{
    const runtime::MemoryField lower("1");
    const runtime::MemoryField upper("100000");
    RecordingField result("typed by hand");
    FindMultiplesOfThree(lower, upper, result);
    // An ASSERT, because the next line reads writes[0]. The two writes are the emptying and the
    // whole answer; an answer written piece by piece would give more.
    ASSERT_EQ(result.writes.size(), 2u);
    EXPECT_EQ(result.writes[0], "");
    // Compared through Held(), since the entry in writes is cut to 64 bytes.
    EXPECT_EQ(result.Held(), test_support::reference::MultiplesText(1, 100000));

    // The same bounds again give the same text: never appended to.
    FindMultiplesOfThree(lower, upper, result);
    EXPECT_EQ(result.Held(), test_support::reference::MultiplesText(1, 100000));

    RecordingField failed("previous answer");
    EXPECT_THROW(FindMultiplesOfThree(runtime::MemoryField("x"), upper, failed), EConvertError);
    // A list of one empty string, not an empty list: the emptying happens even when the lower
    // bound is rejected, and nothing is written after it.
    EXPECT_EQ(failed.writes, std::vector<std::string>{""});
}

// The steps depend on their order. The values -2 to 4 from the first search are what the later,
// rejected searches are expected to leave in place, so a search added in between changes those
// expectations.
TEST(FindMultiplesOfThree, KeepsItsStateBetweenSearches)
{
    Search("-2", "4");
    EXPECT_EQ(RangeStart, -2);
    EXPECT_EQ(RangeEnd, 4);
    // The span is the difference of the bounds, 4 - (-2) = 6, and the sequence is one longer, 7
    // values.
    EXPECT_EQ(RangeSpan, 6);
    EXPECT_EQ(std::vector<std::int32_t>(RangeValues.begin(), RangeValues.end()),
              (std::vector<std::int32_t>{-2, -1, 0, 1, 2, 3, 4}));

    // A rejected lower bound changes nothing.
    Search("bad", "100");
    EXPECT_EQ(RangeStart, -2);
    EXPECT_EQ(RangeEnd, 4);
    EXPECT_EQ(RangeValues.Length(), 7);

    // A rejected upper bound has set only the lower one.
    Search("10", "bad");
    EXPECT_EQ(RangeStart, 10);
    EXPECT_EQ(RangeEnd, 4);
    EXPECT_EQ(RangeSpan, 6);

    // A refused resize has set the bounds and the span, not the sequence.
    Search("6", "4");
    EXPECT_EQ(RangeStart, 6);
    EXPECT_EQ(RangeEnd, 4);
    // 4 - 6 = -2 would need a length of -1, which is refused. The span is already stored by then,
    // so it no longer matches the seven values still held.
    EXPECT_EQ(RangeSpan, -2);
    EXPECT_EQ(std::vector<std::int32_t>(RangeValues.begin(), RangeValues.end()),
              (std::vector<std::int32_t>{-2, -1, 0, 1, 2, 3, 4}));

    // A span that does not fit in 32 bits is kept saturated.
    Search("-2147483648", "2147483647");
    // The true span is 4294967295, and -4294967295 for the swapped bounds below. Both searches
    // fail, but the helper catches that and the stored span can be read.
    EXPECT_EQ(RangeSpan, INT32_MAX);
    Search("2147483647", "-2147483648");
    EXPECT_EQ(RangeSpan, INT32_MIN);

    // b one below a: an empty sequence whose storage is released.
    Search("6", "5");
    EXPECT_EQ(RangeSpan, -1);
    EXPECT_EQ(RangeValues.Length(), 0);
    EXPECT_EQ(RangeValues.StorageBytes(), 0u);

    // A long sequence holds every value of the range.
    Search("-1000", "2000000");
    ASSERT_EQ(RangeValues.Length(), 2001001);
    // One flag gathers the result over millions of values, instead of one EXPECT for each. It is
    // not reset before the second long sequence, so a break found in the first fails both checks.
    bool consecutive = true;
    for (std::int64_t i = 0; i < RangeValues.Length(); ++i)
        consecutive = consecutive && RangeValues[static_cast<std::size_t>(i)] == -1000 + i;
    EXPECT_TRUE(consecutive);
    // Long enough to be faulted in and filled by several threads.
    Search("-30000000", "1000");
    // 1000 + 30000000 + 1 values, counting both bounds and zero.
    ASSERT_EQ(RangeValues.Length(), 30001001);
    for (std::int64_t i = 0; i < RangeValues.Length(); ++i)
        consecutive = consecutive && RangeValues[static_cast<std::size_t>(i)] == -30000000 + i;
    EXPECT_TRUE(consecutive);
    Search("2147000000", "2147483647");
    // The last value is the largest 32-bit integer, so counting one step further while filling
    // would overflow.
    EXPECT_EQ(RangeValues[static_cast<std::size_t>(RangeValues.Length() - 1)], 2147483647);
    EXPECT_EQ(RangeValues[0], 2147000000);
}

// The expected text is built the slow way, number by number, and both the computed length and the
// text are held against it.
TEST(MultiplesOfThreeText, LengthIsExactAcrossDigitCounts)
{
    // Most ranges cross a power of ten, where a number grows by a digit. 9998 to 10001 holds only
    // 9999, so its text is "9999; " with a length of 6; 1 to 2 holds no multiple and has length 0.
    const std::vector<std::pair<std::int64_t, std::int64_t>> ranges = {{1, 2},
                                                                       {1, 3},
                                                                       {-5, 5},
                                                                       {1, 9999},
                                                                       {9998, 10001},
                                                                       {1, 10000},
                                                                       {99990, 1000010},
                                                                       {123456, 1234567},
                                                                       {2147480000, 2147483647},
                                                                       {999999990, 1000000020}};
    for (const auto& [first, last] : ranges) {
        std::string expected;
        // Starting no lower than 1 leaves out zero and the negative multiples: -5 to 5 gives just
        // "3; ". The counter is 64 bits wide because one range ends at 2147483647, and the last
        // ++v must be able to go past it.
        for (std::int64_t v = std::max<std::int64_t>(first, 1); v <= last; ++v)
            if (v % 3 == 0)
                expected += std::to_string(v) + "; ";
        SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(last));
        EXPECT_EQ(search::MultiplesOfThreeTextLength(first, last), expected.size());
        EXPECT_EQ(search::MultiplesOfThreeText(first, last), expected);
    }
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. The second test
// is nested because a compiler without __has_feature could not parse the call in the same
// condition.
#define MULTIPLES_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MULTIPLES_ASAN 1
#endif
#endif

TEST(FindMultiplesOfThree, OutOfMemoryForTheTextLeavesTheResultEmpty)
{
#ifdef MULTIPLES_ASAN
    GTEST_SKIP() << "the sanitizer's allocator ends the process instead of failing an allocation";
#else
    // The sequence (400 MB) fits in the limit, the text (about 330 MB) no longer does.
    const int status = test_support::InChildWithAddressSpaceLimit(std::uint64_t{600} << 20, [] {
        // The outcome is told by the returned number: 0 as expected, 1 when the search succeeded,
        // 2 for a wrong message or a result that is not empty, 3 when the sequence does not have
        // its full length.
        runtime::MemoryField result("previous answer");
        try {
            FindMultiplesOfThree(runtime::MemoryField("1"), runtime::MemoryField("100000000"), result);
            return 1;
        } catch (const EOutOfMemory& failure) {
            if (failure.Message() != "Out of memory" || !result.View().empty())
                return 2;
        }
        // The full length shows that the sequence had been made and that the failure came later,
        // at the text. At four bytes a value it takes 400 MB of the roughly 629 MB allowed.
        return RangeValues.Length() == 100000000 ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
#endif
}

} // namespace

// A filler that records each call and fills as the search would.
class RecordingFiller final : public search::SequenceFiller {
public:
    void Fill(runtime::IntegerArray& values, std::int32_t first) noexcept override
    {
        // Recorded before filling, so the length noted is the one the sequence already had on
        // being handed over. The real fill that follows lets the test look at the values.
        calls.emplace_back(values.Length(), first);
        search::FillSequence(values, first);
    }
    std::vector<std::pair<std::int64_t, std::int32_t>> calls; // length, first
};

TEST(FindMultiplesOfThree, HandsItsFillerTheSequenceOnlyOnceItsMemoryIsHad)
{
    // One search with a stated amount of free memory. An empty calls list means that the filler
    // must not be reached at all.
    struct FillerCase {
        std::string a, b;
        std::uint64_t headroom;
        std::string failure;
        std::vector<std::pair<std::int64_t, std::int32_t>> calls;
        std::string text;
    };
    // 2^40 bytes, far more than any row's sequence needs, so that memory decides only the row with
    // a headroom of 0.
    constexpr std::uint64_t kPlenty = std::uint64_t{1} << 40;
    // From -2 to 10 there are 13 values, handed over in one call with -2 as the first. "6" to "5"
    // succeeds with an empty sequence, and then there is nothing to fill and no call.
    const std::vector<FillerCase> cases = {
        {"-2", "10", kPlenty, "", {{13, -2}}, "3; 6; 9; "},
        {"4", "5", kPlenty, "", {{2, 4}}, ""},
        {"x", "10", kPlenty, "'x' is not a valid integer value", {}, ""},
        {"6", "4", kPlenty, "Range check error", {}, ""},
        {"6", "5", kPlenty, "", {}, ""},
        // No memory for the sequence: refused before the filler is called.
        {"1", "10000000", 0, EOutOfMemory().Message(), {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("a=[" + c.a + "] b=[" + c.b + "]");
        // The sequence is shared by all tests in the program. Emptying it keeps a row from
        // starting with what an earlier row or test left there.
        RangeValues.SetLength(0);
        RecordingFiller filler;
        runtime::MemoryField result("old text");
        std::string failure;
        try {
            // The headroom is passed as a function, which here answers with the row's number
            // instead of asking the system.
            FindMultiplesOfThree(
                runtime::MemoryField(c.a), runtime::MemoryField(c.b), result,
                [&c] { return std::optional<std::uint64_t>(c.headroom); }, filler);
        } catch (const Exception& e) {
            failure = e.Message();
        }
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(filler.calls, c.calls);
        EXPECT_EQ(result.View(), c.text);
        // Only a row that expects a fill has a first value to look at; after "6" to "5", for one,
        // the sequence is empty and index 0 does not exist.
        if (!c.calls.empty()) {
            EXPECT_EQ(RangeValues[0], c.calls[0].second);
        }
    }
}
