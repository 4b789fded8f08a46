// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// multiples-cli run as a separate process: output, messages, exit codes.

#include "support/PlainAnswer.h"
#include "support/ProcessWatch.h"
#include "support/Reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <string_view>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Where standard output goes: a pipe read at once; one set non-blocking and
// read slowly, so that the program finds it full; /dev/full; a pipe nobody
// reads; nothing; a regular file (RunOptions::File).
enum class Output { Captured, NonBlockingSlowReader, DevFull, ClosedPipe, Closed, File };

// More about a run: variables added to the program's environment, and the
// file that Output::File writes to.
struct RunOptions {
    std::vector<std::string> Environment;
    std::string File;
    // SIGPIPE as the program finds it at its start: ignored, or blocked
    // (at its default action).
    bool IgnorePipeSignal = false;
    bool BlockPipeSignal = false;
};

struct Finished {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs the program with the arguments, reading both of its streams at once.
// Standard output goes to `outSink` instead of Finished::out when given.
Finished RunCli(const std::vector<std::string>& args, Output output = Output::Captured,
                const std::function<void(std::string_view)>& outSink = {}, const RunOptions& options = {})
{
    int outPipe[2];
    int errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return {};
    // Opened here, so that the watch below sees the file grow.
    const int file =
        output == Output::File ? open(options.File.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    const pid_t pid = fork();
    if (pid == 0) {
        switch (output) {
        case Output::Captured:
        case Output::ClosedPipe:
            dup2(outPipe[1], STDOUT_FILENO);
            break;
        case Output::NonBlockingSlowReader:
            fcntl(outPipe[1], F_SETFL, fcntl(outPipe[1], F_GETFL) | O_NONBLOCK);
            dup2(outPipe[1], STDOUT_FILENO);
            break;
        case Output::DevFull:
            dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
            break;
        case Output::Closed:
            close(STDOUT_FILENO);
            break;
        case Output::File:
            dup2(file, STDOUT_FILENO);
            break;
        }
        for (const std::string& variable : options.Environment)
            putenv(const_cast<char*>(variable.c_str()));
        std::signal(SIGPIPE, options.IgnorePipeSignal ? SIG_IGN : SIG_DFL);
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        sigprocmask(options.BlockPipeSignal ? SIG_BLOCK : SIG_UNBLOCK, &pipeSignal, nullptr);
        dup2(errPipe[1], STDERR_FILENO);
        close(outPipe[0]);
        close(outPipe[1]);
        close(errPipe[0]);
        close(errPipe[1]);
        std::vector<char*> argv{const_cast<char*>(MULTIPLES_CLI)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(MULTIPLES_CLI, argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (output == Output::ClosedPipe || output == Output::File) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }

    // A hung program (a writer never woken) is killed within seconds.
    test_support::ProcessWatch watch(pid, "multiples-cli " + testing::PrintToString(args), test_support::kHangAfter,
                                     file);
    Finished finished;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&finished.out, &finished.err};
    int open = outPipe[0] >= 0 ? 2 : 1;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[1 << 16];
            // The slow reader takes a little at a time, with pauses.
            const bool slow = output == Output::NonBlockingSlowReader && i == 0;
            if (slow)
                usleep(200);
            const ssize_t n = read(fds[i].fd, buffer, slow ? 4096 : sizeof buffer);
            watch.Progress();
            if (n > 0 && i == 0 && outSink) {
                outSink(std::string_view(buffer, static_cast<std::size_t>(n)));
            } else if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    finished.code = test_support::ShellCode(watch.Status());
    if (file >= 0)
        close(file);
    return finished;
}

struct CliCase {
    std::vector<std::string> args;
    int code;
    std::string out;
    std::string err;
};

// Every message on standard error is led by the program's name.
std::string Message(const std::string& text)
{
    return "multiples-cli: " + text + "\n";
}

TEST(MultiplesCli, AnswersFailuresAndUsage)
{
    const std::vector<CliCase> cases = {
        {{"1", "10"}, 0, "3; 6; 9; \n", ""},
        {{"-7", "7"}, 0, "3; 6; \n", ""},
        {{"10", "11"}, 0, "\n", ""},
        {{"$A", "0x0F"}, 0, "12; 15; \n", ""},
        {{" 12", "12"}, 0, "12; \n", ""},
        {{"6", "4"}, 1, "", Message("Range check error.")},
        {{"", "10"}, 1, "", Message("'' is not a valid integer value.")},
        {{"12 ", "x"}, 1, "", Message("'12 ' is not a valid integer value.")},
        {{"1", "ten"}, 1, "", Message("'ten' is not a valid integer value.")},
        {{"-2147483648", "2147483647"}, 1, "", Message("Range check error.")},
        // Negative numbers, hexadecimal ones too, and a lone dash are bounds,
        // not options.
        {{"-9", "-1"}, 0, "\n", ""},
        {{"-$1F", "3"}, 0, "3; \n", ""},
        {{"-x", "3"}, 1, "", Message("'-x' is not a valid integer value.")},
        {{"-", "3"}, 1, "", Message("'-' is not a valid integer value.")},
        {{"-abc", "3"}, 1, "", Message("'-abc' is not a valid integer value.")},
        // "--" first ends the options; anywhere else it is a bound.
        {{"--", "-7", "7"}, 0, "3; 6; \n", ""},
        {{"--", "--help", "5"}, 1, "", Message("'--help' is not a valid integer value.")},
        {{"--", "-h", "5"}, 1, "", Message("'-h' is not a valid integer value.")},
        {{"1", "--"}, 1, "", Message("'--' is not a valid integer value.")},
        {{"--version"}, 0, "multiples-cli " MULTIPLES_VERSION "\n", ""},
        {{"-V"}, 0, "multiples-cli " MULTIPLES_VERSION "\n", ""},
        // The first option asked for is the one done.
        {{"-V", "-h"}, 0, "multiples-cli " MULTIPLES_VERSION "\n", ""},
        {{"--version", "1", "--help"}, 0, "multiples-cli " MULTIPLES_VERSION "\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Finished run = RunCli(c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(MultiplesCli, HelpGoesToStandardOutputAndWrongUsageExitsTwo)
{
    const Finished help = RunCli({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("Usage: multiples-cli [--] LOWER UPPER\n", 0), 0u);
    EXPECT_EQ(help.err, "");
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-h"}, {"1", "--help"}, {"-h", "-V"}, {"--help", "--version"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const Finished run = RunCli(args);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, help.out);
        EXPECT_EQ(run.err, "");
    }
    // What was wrong, led by the program's name, then the usage.
    const std::string missing = Message("a bound is missing: LOWER and UPPER are needed");
    const std::string tooMany = Message("too many arguments: only LOWER and UPPER are taken");
    const std::vector<std::pair<std::vector<std::string>, std::string>> wrong = {
        {{}, missing},
        {{"1"}, missing},
        {{"--"}, missing},
        {{"--", "--help"}, missing},
        {{"1", "2", "3"}, tooMany},
        {{"--", "1", "2", "3"}, tooMany},
        {{"--nonsense"}, Message("unknown option '--nonsense'")},
        {{"1", "--foo"}, Message("unknown option '--foo'")},
        {{"--foo", "--help"}, Message("unknown option '--foo'")},
        {{"-7", "--max=3", "7"}, Message("unknown option '--max=3'")},
    };
    for (const auto& [args, problem] : wrong) {
        SCOPED_TRACE(testing::PrintToString(args));
        const Finished run = RunCli(args);
        EXPECT_EQ(run.code, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, problem + help.out);
    }
}

TEST(MultiplesCli, QuotesRejectedBoundsWithControlCharactersEscaped)
{
    // Control characters would act on the terminal, bidirectional controls
    // reorder the line: they come out as octal escapes of their bytes; every
    // other character exactly as typed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\x1b[31mred", "'\\033[31mred' is not a valid integer value.\n"},
        {"a\tb\rc\x7f", "'a\\011b\\015c\\177' is not a valid integer value.\n"},
        {"\xc2\x9b"
         "2J",
         "'\\302\\2332J' is not a valid integer value.\n"}, // C1 control in UTF-8
        {"\x9b"
         "2J\xff",
         "'\\2332J\\377' is not a valid integer value.\n"},           // bytes outside UTF-8
        {"\xe2\x80", "'\\342\\200' is not a valid integer value.\n"}, // a cut sequence
        {"жук ё €𝄞", "'жук ё €𝄞' is not a valid integer value.\n"},
        {"back\\slash \"quote\" <b>", "'back\\slash \"quote\" <b>' is not a valid integer value.\n"},
        {"\xc2\xa0nbsp", "'\xc2\xa0nbsp' is not a valid integer value.\n"},
        // Bidirectional controls would reorder the line: U+202A..U+202E and
        // U+2066..U+2069 escaped, their neighbours U+2029, U+202F, U+2065 and
        // U+206A not. Unbalanced on purpose:
        // NOLINTBEGIN(misc-misleading-bidirectional)
        {"1\u202e2", "'1\\342\\200\\2562' is not a valid integer value.\n"},
        {"\u202a\u2066x\u2069", "'\\342\\200\\252\\342\\201\\246x\\342\\201\\251' is not a valid integer value.\n"},
        // NOLINTEND(misc-misleading-bidirectional)
        {"\u2029\u202f\u2065\u206a", "'\u2029\u202f\u2065\u206a' is not a valid integer value.\n"},
    };
    for (const auto& [bound, message] : cases) {
        SCOPED_TRACE(bound);
        const Finished run = RunCli({bound, "1"});
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "multiples-cli: " + message);
    }
}

TEST(MultiplesCli, WaitsOnANonBlockingOutput)
{
    const Finished run = RunCli({"1", "3000000"}, Output::NonBlockingSlowReader);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    test_support::PlainComparison plain(1, 3000000);
    plain.Take(run.out);
    EXPECT_EQ(plain.Mismatch(), -1) << "of " << run.out.size() << " bytes";
}

TEST(MultiplesCli, WritesLargeAnswersWhole)
{
    const Finished run = RunCli({"1", "10000000"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    test_support::PlainComparison plain(1, 10000000);
    plain.Take(run.out);
    EXPECT_EQ(plain.Mismatch(), -1) << "of " << run.out.size() << " bytes";
}

TEST(MultiplesCli, FailsCleanlyWhenStandardOutputFails)
{
    // A closed pipe ends the program by SIGPIPE, silently, unless the caller
    // ignores that signal (blocked, it is still at its default action);
    // every other failure is said, with exit code 1.
    enum class Pipe { Default, Ignored, Blocked };
    struct Row {
        Output output;
        Pipe pipeSignal;
        int code;
        std::string err;
    };
    const std::string failed = "multiples-cli: cannot write the result: ";
    const Row rows[] = {
        {Output::DevFull, Pipe::Default, 1, failed + "No space left on device\n"},
        {Output::DevFull, Pipe::Ignored, 1, failed + "No space left on device\n"},
        {Output::Closed, Pipe::Default, 1, failed + "Bad file descriptor\n"},
        {Output::ClosedPipe, Pipe::Default, 128 + SIGPIPE, ""},
        {Output::ClosedPipe, Pipe::Blocked, 128 + SIGPIPE, ""},
        {Output::ClosedPipe, Pipe::Ignored, 1, failed + "Broken pipe\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(row.output) << ", SIGPIPE "
                                        << static_cast<int>(row.pipeSignal));
        RunOptions options;
        options.IgnorePipeSignal = row.pipeSignal == Pipe::Ignored;
        options.BlockPipeSignal = row.pipeSignal == Pipe::Blocked;
        const Finished run = RunCli({"1", "1000000"}, row.output, {}, options);
        EXPECT_EQ(run.code, row.code);
        EXPECT_EQ(run.err, row.err);
    }
    // --version into a closed pipe, the same.
    RunOptions ignored;
    ignored.IgnorePipeSignal = true;
    EXPECT_EQ(RunCli({"--version"}, Output::ClosedPipe).code, 128 + SIGPIPE);
    RunOptions blocked;
    blocked.BlockPipeSignal = true;
    const Finished silent = RunCli({"--version"}, Output::ClosedPipe, {}, blocked);
    EXPECT_EQ(silent.code, 128 + SIGPIPE);
    EXPECT_EQ(silent.err, "");
    const Finished said = RunCli({"--version"}, Output::ClosedPipe, {}, ignored);
    EXPECT_EQ(said.code, 1);
    EXPECT_EQ(said.err, "multiples-cli: cannot write: Broken pipe\n");
}

void ExpectPlainAnswer(std::int64_t first, std::int64_t last)
{
    SCOPED_TRACE(testing::Message() << first << ".." << last);
    test_support::PlainComparison plain(first, last);
    const Finished run = RunCli({std::to_string(first), std::to_string(last)}, Output::Captured,
                                [&](std::string_view bytes) { plain.Take(bytes); });
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(plain.Mismatch(), -1) << "after " << plain.Compared() << " bytes";
}

// Across the digit counts, the chunks the answer is written in (4 MiB) and
// the ends of the integer range.
TEST(MultiplesCli, AnswersAreThePlainTextByteForByte)
{
    const std::pair<std::int64_t, std::int64_t> ranges[] = {
        {1, 9},       {1, 12},      {-7, 100000}, {99999999, 100000002},    {99000000, 101000000},    {1, 1398101},
        {1, 1398102}, {1, 1398103}, {1, 3000000}, {2147000000, 2147483647}, {2147483646, 2147483647}, {1, 30000000}};
    for (const auto& [first, last] : ranges)
        ExpectPlainAnswer(first, last);
}

// The longest answer, 1.93 GB, without holding it: a few seconds.
TEST(MultiplesCli, TheLongestAnswerIsThePlainTextByteForByte)
{
    ExpectPlainAnswer(1, 536870911);
}

// ---- output through a seam of the tests' own -------------------------------

// What a run left: the exit code, standard error, how many bytes came, whether
// they are the start of the plain answer (a prefix) and whether it is all of
// it.
struct Written {
    int Code = -1;
    std::string Err;
    std::uint64_t Bytes = 0;
    bool Prefix = false;
    bool Whole = false;
    long Calls = -1; // calls that wrote to standard output
};

std::string ScratchPath(const std::string& name)
{
    return testing::TempDir() + "cli-" + std::to_string(getpid()) + "-" + name;
}

// Runs first..last with the output faults preloaded, the call numbered
// `failCall` failing once (0: none), into a pipe or a regular file.
Written RunWithFaults(std::int64_t first, std::int64_t last, long failCall, Output output)
{
    const std::string report = ScratchPath("report");
    const std::string file = ScratchPath("out");
    std::remove(report.c_str());
    RunOptions options{{"LD_PRELOAD=" MULTIPLES_OUTPUT_FAULTS, "MULTIPLES_FAULT_FAIL_CALL=" + std::to_string(failCall),
                        "MULTIPLES_FAULT_REPORT=" + report},
                       file};
    test_support::PlainComparison plain(first, last);
    Written written;
    const auto take = [&](std::string_view bytes) {
        written.Bytes += bytes.size();
        plain.Take(bytes);
    };
    const Finished run = RunCli({std::to_string(first), std::to_string(last)}, output, take, options);
    if (output == Output::File) {
        const int fd = open(file.c_str(), O_RDONLY);
        char buffer[1 << 16];
        for (ssize_t n = 0; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
            take(std::string_view(buffer, static_cast<std::size_t>(n)));
        if (fd >= 0)
            close(fd);
        std::remove(file.c_str());
    }
    written.Code = run.code;
    written.Err = run.err;
    written.Prefix = plain.Compared() == written.Bytes;
    written.Whole = plain.Mismatch() == -1;
    if (FILE* counted = std::fopen(report.c_str(), "r")) {
        if (std::fscanf(counted, "%ld", &written.Calls) != 1)
            written.Calls = -1;
        std::fclose(counted);
    }
    std::remove(report.c_str());
    return written;
}

// A write to standard output that fails once, whichever it is, ends the
// program with exit code 1 and its message, and what came before it is the
// start of the answer: never exit code 0 with a gap in the output.
TEST(MultiplesCli, AWriteThatFailsOnceEndsWithExitOne)
{
    // 1..30000000: 96 MB, many writes whatever their size.
    constexpr std::int64_t kLast = 30000000;
    const Written clean = RunWithFaults(1, kLast, 0, Output::File);
    ASSERT_EQ(clean.Code, 0) << clean.Err;
    ASSERT_TRUE(clean.Whole);
    ASSERT_GE(clean.Calls, 2) << "the seam saw no writes";
    struct Row {
        Output output;
        long call;
    };
    const Row rows[] = {{Output::Captured, 1},      {Output::Captured, 2}, {Output::Captured, 3},
                        {Output::File, 1},          {Output::File, 2},     {Output::File, (clean.Calls + 1) / 2},
                        {Output::File, clean.Calls}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.output == Output::File ? "file" : "pipe") << ", call " << row.call
                                        << " of " << clean.Calls << " fails");
        const Written run = RunWithFaults(1, kLast, row.call, row.output);
        EXPECT_EQ(run.Code, 1);
        EXPECT_EQ(run.Err, "multiples-cli: cannot write the result: Input/output error\n");
        EXPECT_TRUE(run.Prefix) << "a gap or other bytes after " << run.Bytes << " bytes";
        EXPECT_FALSE(run.Whole);
    }
}

// Threads that cannot be started (none at all, or only the first few): the
// program makes and writes everything on those it has, to a pipe and to a
// file, and nothing waits for a thread that never ran.
TEST(MultiplesCli, AnswersWholeWhenThreadsCannotBeStarted)
{
    constexpr std::int64_t kLast = 30000000;
    for (const long failFrom : {1L, 2L, 3L}) {
        for (const Output output : {Output::Captured, Output::File}) {
            SCOPED_TRACE(testing::Message() << "threads fail from the " << failFrom << ". on, to a "
                                            << (output == Output::File ? "file" : "pipe"));
            const std::string file = ScratchPath("threads");
            RunOptions options{
                {"LD_PRELOAD=" MULTIPLES_FAILING_THREADS, "MULTIPLES_FAULT_FAIL_THREAD=" + std::to_string(failFrom)},
                file};
            test_support::PlainComparison plain(1, kLast);
            const Finished run = RunCli(
                {"1", std::to_string(kLast)}, output, [&](std::string_view bytes) { plain.Take(bytes); }, options);
            if (output == Output::File) {
                const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
                char buffer[1 << 16];
                for (ssize_t n = 0; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
                    plain.Take(std::string_view(buffer, static_cast<std::size_t>(n)));
                if (fd >= 0)
                    close(fd);
                std::remove(file.c_str());
            }
            EXPECT_EQ(run.code, 0);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(plain.Mismatch(), -1) << "after " << plain.Compared() << " bytes";
            // A program that waits for a thread that never ran hangs in
            // every case: one deadline is enough.
            if (HasFailure())
                return;
        }
    }
}

// The first and last bounds of an answer whose text is exactly `bytes` long
// (searched for among the first bounds from 1 on), its length counted number
// by number: a window over the numbers, widened at its end until it holds
// `bytes` or more, narrowed at its start while it holds more.
std::pair<std::int64_t, std::int64_t> RangeOfLength(std::uint64_t bytes)
{
    std::int64_t last = 0;
    std::uint64_t length = 0;
    for (std::int64_t first = 1; first < 100000; ++first) {
        while (length < bytes)
            length += test_support::reference::AnswerBytesOf(++last);
        if (length == bytes)
            return {first, last};
        length -= test_support::reference::AnswerBytesOf(first);
    }
    return {1, 0};
}

// Answers of 4 MiB and less, and just over, and of two whole 4 MiB parts,
// through the real writer to a pipe and to a file, each with its newline:
// byte for byte. In the sanitizer build a newline written past the end of
// its buffer stops the program.
TEST(MultiplesCli, SmallAnswersEndWithTheirNewline)
{
    constexpr std::uint64_t MiB = 1 << 20;
    const std::uint64_t sizes[] = {0,           3,       9,           4095,        4096,    65535,
                                   65536,       65537,   1 * MiB - 1, 1 * MiB,     2 * MiB, 4 * MiB - 2,
                                   4 * MiB - 1, 4 * MiB, 4 * MiB + 1, 4 * MiB + 9, 8 * MiB, 8 * MiB + 1};
    for (const std::uint64_t size : sizes) {
        const auto [first, last] = size == 0 ? std::pair<std::int64_t, std::int64_t>{10, 11} : RangeOfLength(size);
        ASSERT_EQ(test_support::reference::MultiplesText(first, last).size(), size)
            << "no range found for " << size << " bytes";
        for (const Output output : {Output::Captured, Output::File}) {
            SCOPED_TRACE(testing::Message() << size << " bytes (" << first << ".." << last << ") to a "
                                            << (output == Output::File ? "file" : "pipe"));
            const Written run = RunWithFaults(first, last, 0, output);
            EXPECT_EQ(run.Code, 0);
            EXPECT_EQ(run.Err, "");
            EXPECT_EQ(run.Bytes, size + 1);
            EXPECT_TRUE(run.Whole);
        }
    }
}

} // namespace
