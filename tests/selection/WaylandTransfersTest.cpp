// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The Wayland selection owner's transfers on real pipes, without a
// compositor: readers at once and at their own pace, through pipes smaller
// than a chunk and sockets that take a little at a time, readers that go
// away or stall, floods of readers past the limits, and a chunk whose memory
// cannot be had.

#include "selection/wayland/WaylandTransfers.h"

#include "runtime/GeneratedText.h"
#include "support/DigitsText.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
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
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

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

// Another text by position: byte i is 'a' + i % 26, never a digit.
class Letters final : public runtime::GeneratedText {
public:
    explicit Letters(std::uint64_t size) : size_(size) {}
    std::uint64_t Size() const noexcept override { return size_; }
    void Write(std::uint64_t from, std::size_t length, char* out) const noexcept override
    {
        for (std::size_t i = 0; i < length; ++i)
            out[i] = static_cast<char>('a' + (from + i) % 26);
    }
    bool Ascii() const noexcept override { return true; }

private:
    std::uint64_t size_;
};
std::string LettersString(std::size_t size)
{
    std::string s(size, 'a');
    Letters(size).Write(0, size, s.data());
    return s;
}

// The text kinds a copy can be, of digits (or of letters).
enum class Kind { OnePiece, Pieces, Generated };
text::EditText Make(Kind kind, std::size_t size, bool letters = false)
{
    switch (kind) {
    case Kind::OnePiece:
        return text::EditText(letters ? LettersString(size) : DigitsString(size));
    case Kind::Pieces: {
        text::EditText text(letters ? LettersString(size) : DigitsString(size));
        const std::string middle = text.Bytes(size / 2, 1);
        text.Replace(size / 2, 1, std::string_view(middle)); // the same bytes, in three pieces
        return text;
    }
    case Kind::Generated:
        if (letters)
            return text::EditText(std::make_shared<Letters>(size));
        return text::EditText(std::make_shared<Digits>(size));
    }
    return {};
}

class TransfersTest : public ::testing::TestWithParam<Kind> {
protected:
    static void SetUpTestSuite() { WaylandTransfers::BlockBrokenPipeSignal(); }
    void TearDown() override
    {
        failChunks = false;
        for (const Reader& reader : readers_)
            if (reader.Fd >= 0)
                ::close(reader.Fd);
    }

    // The transfers anew, under other limits.
    void Limit(WaylandTransfers::Limits limits)
    {
        transfers_ = std::make_unique<WaylandTransfers>([this] { ++failures_; }, std::move(limits));
    }

    // A reader's pipe (or, with `socket`, a socket that takes a few KiB at a
    // time), its write end handed to the transfers.
    Reader& AddReader(std::shared_ptr<const text::EditText> text, std::size_t perRound, std::size_t closeAfter = 0,
                      bool socket = false)
    {
        int ends[2];
        if (socket) {
            EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
            const int small = 4096;
            ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
            ::setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        } else {
            EXPECT_EQ(::pipe(ends), 0);
        }
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        transfers_->Start(ends[1], std::move(text), Clock::now(), [this] { ++done_; });
        readers_.push_back(Reader{ends[0], {}, perRound, closeAfter});
        return readers_.back();
    }

    // Rounds of poll, write, read, until every reader has its end of file
    // (or closed), or `rounds` ran out. The transfers are told the time is
    // `later` past the present.
    void Run(int rounds = 1000000, Clock::duration later = {})
    {
        std::vector<pollfd> fds;
        std::vector<char> buffer(1 << 20);
        for (int round = 0; round < rounds; ++round) {
            fds.clear();
            transfers_->AddPollFds(fds);
            const int ready = fds.empty() ? 0 : ::poll(fds.data(), fds.size(), 0);
            transfers_->Serve(fds.data(), ready > 0 ? fds.size() : 0, Clock::now() + later);
            transfers_->KeepReserve();
            bool open = false;
            for (Reader& reader : readers_) {
                // A reader that takes nothing (for now) does not keep the
                // rounds going.
                if (reader.Eof || reader.PerRound == 0)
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

    int failures_ = 0;
    int done_ = 0;
    std::unique_ptr<WaylandTransfers> transfers_ = std::make_unique<WaylandTransfers>([this] { ++failures_; });
    // Room for every test's readers: references to them stay valid.
    std::vector<Reader> readers_ = [] {
        std::vector<Reader> readers;
        readers.reserve(64);
        return readers;
    }();
};

// Readers at once, fast and slow, each gets the whole text and its end of
// file; one that closes its end early ends only its own transfer.
TEST_P(TransfersTest, EveryReaderReadsWholeAtItsOwnPace)
{
    constexpr std::size_t kSize = 3 * WaylandTransfers::kChunk + 12345;
    const auto text = std::make_shared<const text::EditText>(Make(GetParam(), kSize));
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
    EXPECT_EQ(transfers_->Count(), 0U);
    EXPECT_EQ(done_, 3);
    EXPECT_EQ(failures_, 0);
}

// Pipes smaller than a chunk, read in odd amounts that leave pages half
// taken, and a socket that takes a few KiB a write: every short write goes
// on exactly where it stopped, nothing sent twice or skipped.
TEST_P(TransfersTest, ShortWritesNeitherRepeatNorSkip)
{
    constexpr std::size_t kSize = 2 * WaylandTransfers::kChunk + 777;
    const auto text = std::make_shared<const text::EditText>(Make(GetParam(), kSize));
    struct Case {
        int PipeBytes; // 0: as the transfers made it
        std::size_t PerRound;
        bool Socket;
    };
    const Case cases[] = {{4096, 1000, false}, {4096, 4097, false}, {65536, 65539, false},
                          {0, 300001, false},  {0, 1, false},       {0, 5000, true}};
    for (const Case& each : cases)
        AddReader(text, each.PerRound, 0, each.Socket);
    // Made ready (the pipes grown), nothing written yet; the reader's end is
    // the same pipe, shrunk now.
    transfers_->Serve(nullptr, 0, Clock::now());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].PipeBytes != 0) {
            ASSERT_EQ(::fcntl(readers_[i].Fd, F_SETPIPE_SZ, cases[i].PipeBytes), cases[i].PipeBytes);
        }
    }
    // The reader of a byte a round is left to the end.
    Run(20000);
    readers_[4].PerRound = 1 << 20;
    Run();
    const std::string expected = DigitsString(kSize);
    for (std::size_t i = 0; i < readers_.size(); ++i) {
        EXPECT_TRUE(readers_[i].Eof) << "case " << i;
        EXPECT_EQ(readers_[i].Got.size(), kSize) << "case " << i;
        EXPECT_TRUE(readers_[i].Got == expected) << "case " << i;
    }
    EXPECT_EQ(done_, static_cast<int>(readers_.size()));
    EXPECT_EQ(failures_, 0);
}

// Readers of two texts at once through small pipes, each write short: the
// bytes a write of one did not take, kept for its next write, never go to a
// reader of the other, which is at the same place in its own.
TEST_P(TransfersTest, ReadersOfTwoTextsGetOnlyTheirOwn)
{
    constexpr std::size_t kSize = 2 * WaylandTransfers::kChunk + 777;
    const auto digits = std::make_shared<const text::EditText>(Make(GetParam(), kSize));
    const auto letters = std::make_shared<const text::EditText>(Make(GetParam(), kSize, true));
    AddReader(digits, 1000);
    AddReader(letters, 1000);
    AddReader(digits, 3000);
    AddReader(letters, 3000);
    transfers_->Serve(nullptr, 0, Clock::now());
    for (const Reader& reader : readers_)
        ASSERT_EQ(::fcntl(reader.Fd, F_SETPIPE_SZ, 4096), 4096);
    Run();
    EXPECT_TRUE(readers_[0].Got == DigitsString(kSize));
    EXPECT_TRUE(readers_[1].Got == LettersString(kSize));
    EXPECT_TRUE(readers_[2].Got == DigitsString(kSize));
    EXPECT_TRUE(readers_[3].Got == LettersString(kSize));
    EXPECT_EQ(done_, 4);
    EXPECT_EQ(failures_, 0);
}

// A reader that takes nothing is never dropped for its time, however long;
// when it reads again it gets the whole text. One that closes its end while
// its pipe is full ends its transfer at the next round.
TEST_P(TransfersTest, StalledReaderWaitsClosedReaderEnds)
{
    constexpr std::size_t kSize = 8 << 20;
    const auto text = std::make_shared<const text::EditText>(Make(GetParam(), kSize));
    Reader& stalled = AddReader(text, 0);
    Reader& leaving = AddReader(text, 0);
    Run(50);
    Run(50, std::chrono::hours(24 * 365));
    ASSERT_EQ(transfers_->Count(), 2U);
    ::close(leaving.Fd);
    leaving.Fd = -1;
    leaving.Eof = true;
    Run(1);
    EXPECT_EQ(transfers_->Count(), 1U);
    stalled.PerRound = 1 << 20;
    Run();
    EXPECT_TRUE(stalled.Eof);
    EXPECT_TRUE(stalled.Got == DigitsString(kSize));
    EXPECT_EQ(transfers_->PushedOut(), 0U);
    EXPECT_EQ(done_, 1);
    EXPECT_EQ(failures_, 0);
}

// Past the limits (a count of transfers, or the descriptors kept free for
// the connection), a new reader ends the one that has taken nothing for
// longest: a flood of readers that never read pushes out only its own
// oldest; the rest, and an honest reader that came last, read whole.
TEST_P(TransfersTest, FloodPastTheLimitsEndsTheLongestStalled)
{
    constexpr std::size_t kSize = WaylandTransfers::kChunk + 4321;
    constexpr std::size_t kBudget = 8;
    constexpr std::size_t kFlood = 12;
    const auto text = std::make_shared<const text::EditText>(Make(GetParam(), kSize));
    const std::string expected = DigitsString(kSize);
    WaylandTransfers::Limits byCount;
    byCount.MostTransfers = kBudget;
    byCount.FreeDescriptors = [] { return std::size_t{1} << 20; };
    WaylandTransfers::Limits byDescriptors;
    // As many descriptors as the budget and the reserve, less the
    // transfers' own.
    byDescriptors.FreeDescriptors = [this] {
        const std::size_t pool = WaylandTransfers::kReserve + kBudget;
        return pool > transfers_->Count() ? pool - transfers_->Count() : 0;
    };
    for (const WaylandTransfers::Limits& limits : {byCount, byDescriptors}) {
        Limit(limits);
        TearDown();
        readers_.clear();
        done_ = 0;
        for (std::size_t i = 0; i < kFlood; ++i) {
            AddReader(text, 0);
            Run(3); // each takes what its pipe holds, then nothing
        }
        EXPECT_EQ(transfers_->Count(), kBudget);
        Reader& honest = AddReader(text, 1 << 20);
        EXPECT_EQ(transfers_->Count(), kBudget);
        Run(1000);
        EXPECT_TRUE(honest.Got == expected);
        // The flood's first (kFlood - kBudget + 1) were pushed out: an end
        // of file after a part.
        for (std::size_t i = 0; i < kFlood; ++i)
            readers_[i].PerRound = 1 << 20;
        Run();
        for (std::size_t i = 0; i < kFlood; ++i) {
            EXPECT_TRUE(readers_[i].Eof) << i;
            if (i <= kFlood - kBudget) {
                EXPECT_LT(readers_[i].Got.size(), kSize) << i;
            } else {
                EXPECT_TRUE(readers_[i].Got == expected) << i;
            }
        }
        EXPECT_EQ(transfers_->PushedOut(), kFlood - kBudget + 1);
        EXPECT_EQ(transfers_->Count(), 0U);
        EXPECT_EQ(done_, static_cast<int>(kBudget));
    }
    EXPECT_EQ(failures_, 0);
}

// Without memory for a chunk: a text that must be gathered ends the
// transfer at once, with one report for it; one in a stored piece needs no
// memory at all and reads whole.
TEST_P(TransfersTest, ChunkWithoutMemoryEndsThatTransfer)
{
    constexpr std::size_t kSize = 2 * WaylandTransfers::kChunk;
    const auto text = std::make_shared<const text::EditText>(Make(GetParam(), kSize));
    failChunks = true;
    AddReader(text, 1 << 20);
    Run();
    failChunks = false;
    EXPECT_EQ(transfers_->Count(), 0U);
    EXPECT_TRUE(readers_[0].Eof);
    if (GetParam() == Kind::OnePiece) {
        EXPECT_TRUE(readers_[0].Got == DigitsString(kSize));
        EXPECT_EQ(failures_, 0);
    } else {
        EXPECT_LT(readers_[0].Got.size(), kSize);
        EXPECT_EQ(failures_, 1);
    }
}

std::string KindName(const ::testing::TestParamInfo<Kind>& kind)
{
    return kind.param == Kind::OnePiece ? "OnePiece" : kind.param == Kind::Pieces ? "Pieces" : "Generated";
}

INSTANTIATE_TEST_SUITE_P(Texts, TransfersTest, ::testing::Values(Kind::OnePiece, Kind::Pieces, Kind::Generated),
                         KindName);

} // namespace
