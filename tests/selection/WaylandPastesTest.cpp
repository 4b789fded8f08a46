// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The Wayland owner's pastes on real pipes: what another program writes, in
// any steps, comes whole, up to the first line break; a pipe closed before
// its first byte, a stalled writer and a paste past the bound end without
// text; a cancelled paste never calls back.

#include "selection/wayland/WaylandPastes.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

namespace {

using selection::WaylandPastes;
using Clock = WaylandPastes::Clock;

struct Outcome {
    bool Called = false;
    std::optional<std::string> Text;
};

// A pipe whose read end a paste takes: the write end for the test, whose
// writes to a closed pipe fail with EPIPE.
int StartPaste(WaylandPastes& pastes, std::uint64_t id, bool latin1, Outcome& outcome, Clock::time_point now)
{
    std::signal(SIGPIPE, SIG_IGN);
    std::array<int, 2> ends{};
    EXPECT_EQ(pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK), 0);
    pastes.Start(
        id, ends[0], latin1,
        [&outcome](std::optional<std::string> text) {
            outcome.Called = true;
            outcome.Text = std::move(text);
        },
        now);
    return ends[1];
}

struct StepsCase {
    const char* Name;
    std::vector<std::string> Steps;
    bool Latin1;
    std::optional<std::string> Expected;
};

class PasteSteps : public ::testing::TestWithParam<StepsCase> {};

TEST_P(PasteSteps, ComesWholeOnceTheWriterEnds)
{
    const StepsCase& c = GetParam();
    WaylandPastes pastes([] {});
    Outcome outcome;
    const Clock::time_point now = Clock::now();
    int writer = StartPaste(pastes, 1, c.Latin1, outcome, now);
    for (const std::string& step : c.Steps) {
        ASSERT_FALSE(outcome.Called) << "ended before the writer did";
        ASSERT_EQ(write(writer, step.data(), step.size()), static_cast<ssize_t>(step.size()));
        pastes.Serve(now);
    }
    close(writer);
    pastes.Serve(now);
    ASSERT_TRUE(outcome.Called);
    EXPECT_EQ(outcome.Text, c.Expected);
    EXPECT_EQ(pastes.Count(), 0U);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasteSteps,
    ::testing::Values(StepsCase{"ByteAtATime", {"1", "2", "3", "4", "5"}, false, "12345"},
                      StepsCase{"OneWrite", {"12345"}, false, "12345"},
                      StepsCase{"EmptyTextAfterAnEmptyWrite", {""}, false, std::nullopt},
                      StepsCase{"ClosedBeforeItsFirstByte", {}, false, std::nullopt},
                      StepsCase{"FirstLineOnly", {"12", "3\n45"}, false, "123"},
                      StepsCase{"ReturnEndsToo", {"7\r\n8"}, false, "7"},
                      StepsCase{"Latin1AsUtf8", {"caf\xe9"}, true, "caf\xc3\xa9"},
                      StepsCase{"PartsOfAPipeEach",
                                {std::string(WaylandPastes::kPart, 'a'), std::string(WaylandPastes::kPart, 'b'), "c"},
                                false,
                                std::string(WaylandPastes::kPart, 'a') + std::string(WaylandPastes::kPart, 'b') + "c"}),
    [](const ::testing::TestParamInfo<StepsCase>& param) { return std::string(param.param.Name); });

TEST(WaylandPastes, StalledWriterIsGivenUpAndItsPipeClosed)
{
    WaylandPastes pastes([] {});
    Outcome outcome;
    const Clock::time_point start = Clock::now();
    const int writer = StartPaste(pastes, 1, false, outcome, start);
    ASSERT_EQ(write(writer, "1", 1), 1);
    // A byte keeps it going: the stall counts from the last one.
    pastes.Serve(start + WaylandPastes::kStalled - std::chrono::seconds(1));
    pastes.Serve(start + WaylandPastes::kStalled);
    EXPECT_FALSE(outcome.Called);
    pastes.Serve(start + 2 * WaylandPastes::kStalled);
    ASSERT_TRUE(outcome.Called);
    EXPECT_EQ(outcome.Text, std::nullopt);
    // The read end is closed: the writer sees it.
    EXPECT_EQ(write(writer, "2", 1), -1);
    close(writer);
}

TEST(WaylandPastes, PastTheBoundTheOldestEndsAndCancelledOnesNeverCallBack)
{
    WaylandPastes pastes([] {});
    const Clock::time_point now = Clock::now();
    std::vector<Outcome> outcomes(WaylandPastes::kMostPastes + 1);
    std::vector<int> writers;
    for (std::size_t i = 0; i < outcomes.size(); ++i)
        writers.push_back(StartPaste(pastes, i + 1, false, outcomes[i], now));
    EXPECT_TRUE(outcomes[0].Called);
    EXPECT_EQ(outcomes[0].Text, std::nullopt);
    EXPECT_EQ(pastes.Count(), WaylandPastes::kMostPastes);
    pastes.Cancel(2);
    for (const int writer : writers) {
        // NOLINTNEXTLINE(readability-implicit-bool-conversion): a closed reader is part of the case
        (void)!write(writer, "3", 1);
        close(writer);
    }
    pastes.Serve(now);
    EXPECT_FALSE(outcomes[1].Called);
    for (std::size_t i = 2; i < outcomes.size(); ++i)
        EXPECT_EQ(outcomes[i].Text, "3") << i;
}

} // namespace
