// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The Wayland selection owner's transfers on real pipes, without a
// compositor: readers at once and at their own pace, readers that go away or
// stall, and a chunk whose memory cannot be had.

#include "lineedit/WaylandTransfers.h"

#include "support/DigitsText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// Arrays of a chunk's size fail while this is set: the only allocation of a
// chunk's size is a transfer's gathering buffer.
std::atomic<bool> failChunks{false};

} // namespace

void* operator new[](std::size_t size)
{
    if (failChunks.load() && size >= WaylandTransfers::kChunk)
        throw std::bad_alloc();
    if (void* p = std::malloc(size != 0 ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = WaylandTransfers::Clock;

using test_support::Digits;
using test_support::DigitsString;

struct Reader {
    int Fd;
    std::string Got;
    // Bytes it takes at most per round, and after how many it closes its end
    // (0: never).
    std::size_t PerRound;
    std::size_t CloseAfter = 0;
    bool Eof = false;
};

// The text kinds a copy can be.
enum class Kind { OnePiece, Pieces, Generated };
EditText Make(Kind kind, std::size_t size)
{
    switch (kind) {
    case Kind::OnePiece:
        return EditText(DigitsString(size));
    case Kind::Pieces: {
        EditText text(DigitsString(size));
        const std::string middle = text.Bytes(size / 2, 1);
        text.Replace(size / 2, 1, std::string_view(middle));  // the same bytes, in three pieces
        return text;
    }
    case Kind::Generated:
        return EditText(std::make_shared<Digits>(size));
    }
    return {};
}

class TransfersTest : public ::testing::TestWithParam<Kind> {
protected:
    static void SetUpTestSuite() { WaylandTransfers::BlockBrokenPipeSignal(); }
    void TearDown() override { failChunks = false; }

    // A reader's pipe, its write end handed to the transfers.
    Reader& AddReader(std::shared_ptr<const EditText> text, std::size_t perRound, std::size_t closeAfter = 0)
    {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        transfers_.Start(ends[1], std::move(text), Clock::now());
        readers_.push_back(Reader{ends[0], {}, perRound, closeAfter});
        return readers_.back();
    }

    // Rounds of poll, write, read, until every reader has its end of file
    // (or closed), or `rounds` ran out.
    void Run(int rounds = 100000)
    {
        std::vector<pollfd> fds;
        std::vector<char> buffer(1 << 20);
        for (int round = 0; round < rounds; ++round) {
            fds.clear();
            transfers_.AddPollFds(fds);
            if (!fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0)
                transfers_.Serve(fds.data(), fds.size(), Clock::now());
            bool open = false;
            for (Reader& reader : readers_) {
                if (reader.Eof)
                    continue;
                open = true;
                const ssize_t n = ::read(reader.Fd, buffer.data(), std::min(buffer.size(), reader.PerRound));
                if (n == 0)
                    reader.Eof = true;
                if (n > 0)
                    reader.Got.append(buffer.data(), static_cast<std::size_t>(n));
                if (reader.CloseAfter != 0 && reader.Got.size() >= reader.CloseAfter) {
                    ::close(reader.Fd);
                    reader.Fd = -1;
                    reader.Eof = true;
                }
            }
            if (!open)
                break;
        }
    }

    void TearDownReaders()
    {
        for (const Reader& reader : readers_)
            if (reader.Fd >= 0)
                ::close(reader.Fd);
    }

    int failures_ = 0;
    WaylandTransfers transfers_{[this] { ++failures_; }};
    std::vector<Reader> readers_;
};

// Readers at once, fast and slow, each gets the whole text and its end of
// file; one that closes its end early ends only its own transfer.
TEST_P(TransfersTest, EveryReaderReadsWholeAtItsOwnPace)
{
    constexpr std::size_t kSize = 3 * WaylandTransfers::kChunk + 12345;
    const auto text = std::make_shared<const EditText>(Make(GetParam(), kSize));
    AddReader(text, 1 << 20);
    AddReader(text, 4096);
    AddReader(text, 1 << 16, 100000);
    AddReader(text, 1 << 20);
    Run();
    const std::string expected = DigitsString(kSize);
    EXPECT_EQ(readers_[0].Got, expected);
    EXPECT_EQ(readers_[1].Got, expected);
    EXPECT_EQ(readers_[3].Got, expected);
    EXPECT_LT(readers_[2].Got.size(), kSize);
    EXPECT_EQ(transfers_.Count(), 0U);
    EXPECT_EQ(failures_, 0);
    TearDownReaders();
}

// A reader that takes nothing is dropped after kIdleTransfer, not before,
// and sees its end of file; a reader that goes on is not.
TEST_P(TransfersTest, StalledReaderIsDropped)
{
    const auto text = std::make_shared<const EditText>(Make(GetParam(), 8 << 20));
    Reader& stalled = AddReader(text, 0);
    Run(50);
    ASSERT_EQ(transfers_.Count(), 1U);
    transfers_.DropIdle(Clock::now() + WaylandTransfers::kIdleTransfer / 2);
    EXPECT_EQ(transfers_.Count(), 1U);
    transfers_.DropIdle(Clock::now() + WaylandTransfers::kIdleTransfer + std::chrono::seconds(1));
    EXPECT_EQ(transfers_.Count(), 0U);
    readers_.back().PerRound = 1 << 20;
    Run();
    EXPECT_TRUE(stalled.Eof);
    EXPECT_LT(stalled.Got.size(), std::size_t{8} << 20);
    TearDownReaders();
}

// Without memory for a chunk: a text that must be gathered ends the
// transfer at once, with one report for it; one in a stored piece needs no
// memory at all and reads whole.
TEST_P(TransfersTest, ChunkWithoutMemoryEndsThatTransfer)
{
    constexpr std::size_t kSize = 2 * WaylandTransfers::kChunk;
    const auto text = std::make_shared<const EditText>(Make(GetParam(), kSize));
    failChunks = true;
    AddReader(text, 1 << 20);
    Run();
    failChunks = false;
    EXPECT_EQ(transfers_.Count(), 0U);
    EXPECT_TRUE(readers_[0].Eof);
    if (GetParam() == Kind::OnePiece) {
        EXPECT_EQ(readers_[0].Got, DigitsString(kSize));
        EXPECT_EQ(failures_, 0);
    } else {
        EXPECT_LT(readers_[0].Got.size(), kSize);
        EXPECT_EQ(failures_, 1);
    }
    TearDownReaders();
}

std::string KindName(const ::testing::TestParamInfo<Kind>& kind)
{
    return kind.param == Kind::OnePiece ? "OnePiece" : kind.param == Kind::Pieces ? "Pieces" : "Generated";
}

INSTANTIATE_TEST_SUITE_P(Texts, TransfersTest, ::testing::Values(Kind::OnePiece, Kind::Pieces, Kind::Generated),
                         KindName);

} // namespace
