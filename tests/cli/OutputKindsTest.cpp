// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// multiples-cli writing to every kind of standard output (pipes read fast,
// slowly, without blocking and through a splice relay, a pipe closed early,
// a file, a socket, a terminal), each compared byte for byte with the plain
// answer; and under address-space and file-size limits.

#include "support/PlainAnswer.h"
#include "support/ProcessWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define MULTIPLES_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MULTIPLES_ASAN 1
#endif
#endif

namespace {

enum class Sink {
    Pipe,            // read as fast as it comes
    SlowPipe,        // 64 KiB at a time with pauses
    NonBlockingPipe, // set non-blocking, read slowly: the program finds it full
    SpliceRelay,     // a relay splices the pipe's pages on into a second pipe, read slowly
    File,            // a regular file, read after the exit
    Socket,          // a Unix stream socket
    Terminal,        // a pseudo-terminal in raw mode
};

const char* Name(Sink sink)
{
    switch (sink) {
    case Sink::Pipe:
        return "pipe";
    case Sink::SlowPipe:
        return "slow pipe";
    case Sink::NonBlockingPipe:
        return "non-blocking pipe";
    case Sink::SpliceRelay:
        return "splice relay";
    case Sink::File:
        return "file";
    case Sink::Socket:
        return "socket";
    case Sink::Terminal:
        return "terminal";
    }
    return "?";
}

struct Limits {
    std::optional<rlim_t> addressSpace; // RLIMIT_AS, bytes
    std::optional<rlim_t> fileSize;     // RLIMIT_FSIZE, bytes
    // SIGPIPE as the program finds it at its start: ignored, or at its
    // default action.
    bool ignorePipeSignal = false;
};

struct Ran {
    int code = -1; // exit code, or 128 + the signal
    std::string err;
};

// Reads fd to its end (or until `stopAfter` bytes, then closes it), handing
// the bytes to `take`, pausing between reads when `slow`.
void Drain(int fd, bool slow, std::uint64_t stopAfter, const std::function<void(std::string_view)>& take)
{
    std::vector<char> buffer(1 << 16);
    std::uint64_t got = 0;
    for (;;) {
        if (got >= stopAfter)
            break;
        if (slow)
            usleep(300);
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), stopAfter - got));
        const ssize_t n = read(fd, buffer.data(), want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLIN, 0};
            poll(&ready, 1, -1);
            continue;
        }
        if (n <= 0) // the end, or EIO from a terminal whose other side closed
            break;
        got += static_cast<std::uint64_t>(n);
        take(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    close(fd);
}

// Runs multiples-cli with `args`, its standard output going to `sink`, its
// standard error captured; reads at most `stopAfter` bytes of the output.
Ran RunCli(const std::vector<std::string>& args, Sink sink, const std::function<void(std::string_view)>& take,
           const Limits& limits = {}, std::uint64_t stopAfter = UINT64_MAX)
{
    int out[2] = {-1, -1}; // [0] what the test reads, [1] the program's standard output
    switch (sink) {
    case Sink::Pipe:
    case Sink::SlowPipe:
    case Sink::NonBlockingPipe:
    case Sink::SpliceRelay:
        if (pipe2(out, O_CLOEXEC) != 0)
            return {};
        if (sink == Sink::NonBlockingPipe)
            fcntl(out[1], F_SETFL, fcntl(out[1], F_GETFL) | O_NONBLOCK);
        break;
    case Sink::File: {
        char name[] = "/tmp/multiples-cli-test-XXXXXX";
        out[1] = mkostemp(name, O_CLOEXEC);
        if (out[1] < 0)
            return {};
        unlink(name);
        out[0] = dup(out[1]);
        break;
    }
    case Sink::Socket:
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, out) != 0)
            return {};
        break;
    case Sink::Terminal: {
        out[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (out[0] < 0 || grantpt(out[0]) != 0 || unlockpt(out[0]) != 0)
            return {};
        out[1] = open(ptsname(out[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw{};
        if (out[1] < 0 || tcgetattr(out[1], &raw) != 0)
            return {};
        cfmakeraw(&raw);
        tcsetattr(out[1], TCSANOW, &raw);
        break;
    }
    }
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        return {};

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        std::signal(SIGPIPE, limits.ignorePipeSignal ? SIG_IGN : SIG_DFL);
        if (limits.addressSpace) {
            const rlimit limit{*limits.addressSpace, *limits.addressSpace};
            setrlimit(RLIMIT_AS, &limit);
        }
        if (limits.fileSize) {
            const rlimit limit{*limits.fileSize, *limits.fileSize};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv{const_cast<char*>(MULTIPLES_CLI)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(MULTIPLES_CLI, argv.data());
        _exit(127);
    }
    close(err[1]);
    if (sink != Sink::File && sink != Sink::Terminal)
        close(out[1]);
    // A hung program (a writer never woken) is killed within seconds: every
    // byte read, and the file growing, is progress.
    test_support::ProcessWatch watch(pid, "multiples-cli " + testing::PrintToString(args) + " into a " + Name(sink),
                                     test_support::kHangAfter, sink == Sink::File ? out[1] : -1);
    const std::function<void(std::string_view)> seen = [&](std::string_view bytes) {
        watch.Progress();
        take(bytes);
    };

    Ran run;
    std::thread errors([&] {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = read(err[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                run.err.append(buffer, static_cast<std::size_t>(n));
        close(err[0]);
    });

    // The relay moves pages from the program's pipe into a second one
    // without copying them, as `pv` or a splicing proxy does: the program's
    // pages then sit in the second pipe after the first has let them go.
    std::thread relay;
    int read_from = out[0];
    if (sink == Sink::SpliceRelay) {
        int second[2];
        if (pipe2(second, O_CLOEXEC) != 0)
            return {};
        fcntl(second[1], F_SETPIPE_SZ, 1 << 20);
        relay = std::thread([from = out[0], to = second[1]] {
            for (;;) {
                const ssize_t n = splice(from, nullptr, to, nullptr, 1 << 20, SPLICE_F_MOVE);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
            }
            close(from);
            close(to);
        });
        read_from = second[0];
    }

    if (sink == Sink::File) {
        const int status = watch.Status();
        close(out[1]);
        lseek(out[0], 0, SEEK_SET);
        Drain(out[0], false, stopAfter, take);
        errors.join();
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return run;
    }
    if (sink == Sink::Terminal) {
        // The terminal's other side stays open here until the program has
        // ended, so that nothing it wrote is lost; then the rest is read.
        std::thread reader([&] { Drain(out[0], false, stopAfter, seen); });
        const int status = watch.Status();
        errors.join();
        // Wait until the terminal has handed over everything, then hang up.
        for (int waited = 0; waited < 5000; ++waited) {
            int queued = 0;
            if (ioctl(out[0], FIONREAD, &queued) != 0 || queued == 0)
                break;
            usleep(1000);
        }
        close(out[1]);
        reader.join();
        run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return run;
    }
    Drain(read_from, sink == Sink::SlowPipe || sink == Sink::NonBlockingPipe || sink == Sink::SpliceRelay, stopAfter,
          seen);
    if (relay.joinable())
        relay.join();
    const int status = watch.Status();
    errors.join();
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Every kind of output gets the whole answer, byte for byte: a range of
// many chunks made by several threads, and one of a few chunks made by the
// writing thread alone (where each buffer is refilled at once).
TEST(MultiplesCliOutput, EveryKindOfOutputGetsThePlainAnswer)
{
    for (const Sink sink : {Sink::Pipe, Sink::SlowPipe, Sink::NonBlockingPipe, Sink::SpliceRelay, Sink::File,
                            Sink::Socket, Sink::Terminal}) {
        const std::int64_t last = sink == Sink::Terminal ? 3000000 : 30000000;
        for (const std::int64_t first : {std::int64_t{1}, last - 2000000}) {
            SCOPED_TRACE(testing::Message() << Name(sink) << ", " << first << ".." << last);
            test_support::PlainComparison plain(first, last);
            const Ran run = RunCli({std::to_string(first), std::to_string(last)}, sink,
                                   [&](std::string_view bytes) { plain.Take(bytes); });
            EXPECT_EQ(run.code, 0);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(plain.Mismatch(), -1) << "after " << plain.Compared() << " bytes";
        }
    }
}

// Many runs at once on two CPUs, and on three, so that the program's
// threads are put aside at any point: each still writes its chunks in order
// (a thread that took a chunk and was put aside before filling its buffer
// once let a later chunk take that buffer first). Three CPUs are where a
// file is written by two makers in turn, two where one maker writes alone.
TEST(MultiplesCliOutput, RunsCrowdedOntoFewCpusEachWriteTheWholeAnswer)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    for (const int cpus : {2, 3}) {
        SCOPED_TRACE(testing::Message() << cpus << " CPUs");
        cpu_set_t few;
        CPU_ZERO(&few);
        int taken = 0;
        for (std::size_t cpu = 0; cpu < std::size_t{CPU_SETSIZE} && taken < cpus; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &few);
                ++taken;
            }
        constexpr std::size_t kRuns = 8;
        constexpr std::int64_t kLast = 30000000;
        std::vector<std::thread> runs;
        std::vector<std::int64_t> mismatches(kRuns, -2);
        std::vector<int> codes(kRuns, -1);
        for (std::size_t i = 0; i < kRuns; ++i)
            runs.emplace_back([&, i] {
                // The program started from this thread inherits its CPUs.
                if (sched_setaffinity(0, sizeof few, &few) != 0)
                    return;
                test_support::PlainComparison plain(1, kLast);
                const Ran run = RunCli({"1", std::to_string(kLast)}, i % 2 == 0 ? Sink::File : Sink::Pipe,
                                       [&](std::string_view bytes) { plain.Take(bytes); });
                codes[i] = run.code;
                mismatches[i] = plain.Mismatch();
            });
        for (std::thread& run : runs)
            run.join();
        for (std::size_t i = 0; i < kRuns; ++i) {
            SCOPED_TRACE(testing::Message() << "run " << i << (i % 2 == 0 ? ", file" : ", pipe"));
            EXPECT_EQ(codes[i], 0);
            EXPECT_EQ(mismatches[i], -1);
        }
    }
}

// `| head -c N`: the reader takes a part and goes, and what it got is the
// answer's start. With SIGPIPE at its default the program ends by it,
// silently, as any filter in a pipe does; a caller that ignores SIGPIPE
// hears of the failed write, with exit code 1.
TEST(MultiplesCliOutput, AReaderThatLeavesEarlyGetsTheAnswersStart)
{
    struct Row {
        bool ignored;
        int code;
        std::string err;
    };
    const Row rows[] = {{false, 128 + SIGPIPE, ""}, {true, 1, "multiples-cli: cannot write the result: Broken pipe\n"}};
    for (const Row& row : rows)
        for (const std::uint64_t take : {std::uint64_t{1}, std::uint64_t{100000}, std::uint64_t{5} << 20}) {
            SCOPED_TRACE(testing::Message() << take << (row.ignored ? ", SIGPIPE ignored" : ", SIGPIPE default"));
            test_support::PlainComparison plain(1, 30000000);
            Limits limits;
            limits.ignorePipeSignal = row.ignored;
            const Ran run = RunCli(
                {"1", "30000000"}, Sink::Pipe, [&](std::string_view bytes) { plain.Take(bytes); }, limits, take);
            EXPECT_EQ(run.code, row.code);
            EXPECT_EQ(run.err, row.err);
            EXPECT_TRUE(plain.AgreesSoFar());
            EXPECT_EQ(plain.Compared(), take);
        }
}

// ulimit -f: the file is cut at the limit, and the program says
// "File too large" and exits 1 instead of being killed by SIGXFSZ.
TEST(MultiplesCliOutput, AFileSizeLimitIsAFailedWrite)
{
    for (const rlim_t limit : {rlim_t{0}, rlim_t{4096}, rlim_t{3} << 20}) {
        SCOPED_TRACE(limit);
        test_support::PlainComparison plain(1, 30000000);
        const Ran run = RunCli({"1", "30000000"}, Sink::File, [&](std::string_view bytes) { plain.Take(bytes); },
                               {std::nullopt, limit});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "multiples-cli: cannot write the result: File too large\n");
        EXPECT_TRUE(plain.AgreesSoFar());
        EXPECT_EQ(plain.Compared(), limit);
    }
}

// ulimit -v across the bands where the sequence, the output's buffers and
// its threads stop fitting one by one: every run either writes the whole
// answer or says "Out of memory." and exits 1 with nothing written; none
// dies of an uncaught failure.
TEST(MultiplesCliOutput, AnAddressSpaceLimitIsOutOfMemoryNeverAnAbort)
{
#ifdef MULTIPLES_ASAN
    GTEST_SKIP() << "the sanitizer reserves more address space than any of these limits";
#else
    struct Band {
        std::int64_t last;
        std::vector<unsigned> megabytes;
    };
    const std::vector<Band> bands = {
        {3000000, {10, 15, 20, 25, 30, 40, 50, 60, 80}},
        {30000000, {100, 128, 135, 140, 150, 160, 170, 185, 200, 250}},
        {100000000, {380, 400, 440, 480}},
    };
    for (const Band& band : bands) {
        int answered = 0;
        int refused = 0;
        for (const unsigned mb : band.megabytes) {
            for (const Sink sink : {Sink::Pipe, Sink::Socket}) {
                SCOPED_TRACE(testing::Message()
                             << "1.." << band.last << " under " << mb << " MB into a " << Name(sink));
                test_support::PlainComparison plain(1, band.last);
                const Ran run =
                    RunCli({"1", std::to_string(band.last)}, sink, [&](std::string_view bytes) { plain.Take(bytes); },
                           {rlim_t{mb} << 20, std::nullopt});
                if (run.code == 0) {
                    ++answered;
                    EXPECT_EQ(run.err, "");
                    EXPECT_EQ(plain.Mismatch(), -1) << "after " << plain.Compared() << " bytes";
                } else {
                    ++refused;
                    EXPECT_EQ(run.code, 1);
                    EXPECT_EQ(run.err, "multiples-cli: Out of memory.\n");
                    EXPECT_EQ(plain.Compared(), 0u);
                }
            }
        }
        // The table spans the band: its ends fail and succeed.
        EXPECT_GT(answered, 0) << "1.." << band.last;
        EXPECT_GT(refused, 0) << "1.." << band.last;
    }
#endif
}

} // namespace
