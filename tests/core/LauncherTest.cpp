// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The launcher, as whoever starts the program sees it: a process of the
// test's own calls StartLauncher and then plays a program's part (released
// with a status, ended by itself, by a signal, or by the SIGTERM the
// launcher forwards). The test waits for that process as a shell would and
// reads its standard output as a pipe would. Every wait has a deadline of
// its own: a launcher that hangs fails its test in seconds.

#include "runtime/Launcher.h"
#include "support/ProcessWatch.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long a launcher and its program get for each step: a sound one takes
// milliseconds.
constexpr int kDeadlineMs = 5000;

// One started "program": the starter's pid (the launcher), the program's
// pid, the test's ends of the program's standard input (a socket), output
// and error (pipes), the read end of a pipe the program reports on, and the
// write end of a pipe that holds the program until the test closes it.
struct Started {
    pid_t Starter = -1;
    pid_t Program = -1;
    int Input = -1;
    int Output = -1;
    int Error = -1;
    int Report = -1;
    int Hold = -1;
};

// Reads one line from `fd`; empty at its end, or when none came within the
// deadline (a failure that says what was waited for).
std::string ReadLine(int fd, const char* what = "a line from the program")
{
    std::string line;
    char c = 0;
    while (true) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, kDeadlineMs) <= 0) {
            ADD_FAILURE() << what << " did not come within " << kDeadlineMs << " ms";
            return line;
        }
        if (read(fd, &c, 1) != 1 || c == '\n')
            return line;
        line += c;
    }
}

// Whether `fd` reaches its end (nothing more comes, nobody holds it) within
// the deadline.
bool ReachesEnd(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    char c = 0;
    return poll(&ready, 1, kDeadlineMs) == 1 && read(fd, &c, 1) == 0;
}

// Whether nobody holds the other end of the socket `fd` any more.
bool NobodyReads(int fd)
{
    const char c = 0;
    return send(fd, &c, 1, MSG_NOSIGNAL) < 0 && errno == EPIPE;
}

void Say(int fd, const std::string& text)
{
    const std::string line = text + "\n";
    // NOLINTNEXTLINE(readability-implicit-bool-conversion): silences warn_unused_result
    (void)!write(fd, line.data(), line.size());
}

// Starts a process that calls StartLauncher and then runs `program`, which
// gets the report and hold ends; the program's standard output is the
// test's Output pipe.
Started Start(const std::function<void(int report, int hold)>& program)
{
    std::array<int, 2> input{};
    std::array<int, 2> output{};
    std::array<int, 2> error{};
    std::array<int, 2> pid{};
    std::array<int, 2> report{};
    std::array<int, 2> hold{};
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, input.data()), 0);
    for (std::array<int, 2>* each : {&output, &error, &pid, &report, &hold})
        EXPECT_EQ(pipe(each->data()), 0);
    const pid_t starter = fork();
    if (starter == 0) {
        dup2(input[1], STDIN_FILENO);
        dup2(output[1], STDOUT_FILENO);
        dup2(error[1], STDERR_FILENO);
        for (const int fd : {input[0], input[1], output[0], output[1], error[0], error[1], pid[0], report[0], hold[1]})
            close(fd);
        // The end signals at their default action, as a shell leaves them.
        sigset_t ends;
        sigemptyset(&ends);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            std::signal(signal, SIG_DFL);
            sigaddset(&ends, signal);
        }
        sigprocmask(SIG_UNBLOCK, &ends, nullptr);
        runtime::StartLauncher();
        // The program's process from here on.
        Say(pid[1], std::to_string(getpid()));
        close(pid[1]);
        program(report[1], hold[0]);
        _exit(0);
    }
    for (const int fd : {input[1], output[1], error[1], pid[1], report[1], hold[0]})
        close(fd);
    Started started{starter, -1, input[0], output[0], error[0], report[0], hold[1]};
    const std::string programPid = ReadLine(pid[0], "the program's pid");
    close(pid[0]);
    if (!programPid.empty() && programPid.find_first_not_of("0123456789") == std::string::npos)
        started.Program = std::stoi(programPid);
    return started;
}

// Blocks until the test closes its end of `hold`.
void WaitForHold(int hold)
{
    char c = 0;
    while (read(hold, &c, 1) > 0) {
    }
}

// The starter's wait status, once it ended; killed (a failure that says
// what was waited for) when it has not within the deadline.
int WaitStatus(pid_t pid, const char* what)
{
    return test_support::ProcessWatch(pid, std::string("the launcher to end ") + what,
                                      std::chrono::milliseconds(kDeadlineMs))
        .Status();
}

// Closes the test's ends; a program still there (a failed test's) is killed.
void Finish(Started& started)
{
    for (int* fd : {&started.Input, &started.Output, &started.Error, &started.Report, &started.Hold})
        if (*fd >= 0)
            close(std::exchange(*fd, -1));
    if (started.Program > 0)
        kill(started.Program, SIGKILL);
}

TEST(Launcher, ReleasedItEndsWithTheStatusWhileTheProgramGoesOnDetached)
{
    Started started = Start([](int report, int hold) {
        // What the test cannot see from here, it is told.
        Say(report, runtime::HaveLauncher() ? "a launcher" : "no launcher");
        runtime::ReleaseLauncher(7);
        Say(report, runtime::HaveLauncher() ? "still a launcher" : "released");
        // Goes to /dev/null now: no pipe of the starter's waits for it.
        std::puts("after the release");
        std::fflush(stdout);
        std::fputs("after the release\n", stderr);
        WaitForHold(hold);
        _exit(0);
    });
    ASSERT_GT(started.Program, 0);
    EXPECT_EQ(ReadLine(started.Report), "a launcher");
    EXPECT_EQ(ReadLine(started.Report), "released");
    const int status = WaitStatus(started.Starter, "once released");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << "wait status " << status;
    // None of the starter's descriptors 0-2 is held: `multiples 2>&1 | cat`
    // and `$(multiples)` end with the window.
    EXPECT_TRUE(ReachesEnd(started.Output)) << "the starter's output pipe is still held";
    EXPECT_TRUE(ReachesEnd(started.Error)) << "the starter's error pipe is still held";
    EXPECT_TRUE(NobodyReads(started.Input)) << "the starter's input is still held";
    EXPECT_EQ(kill(started.Program, 0), 0) << "the program ended with its launcher";
    Finish(started);
}

// Ended without a release, the launcher ends as the program did.
TEST(Launcher, UnreleasedItEndsAsTheProgramEnded)
{
    struct Case {
        const char* Name;
        void (*Program)();
        bool Exited;
        int Code; // the exit code, or the signal
    };
    const Case cases[] = {
        {"exit code 3", [] { _exit(3); }, true, 3},
        {"return from main's part", [] {}, true, 0},
        {"ended by SIGUSR1", [] { raise(SIGUSR1); }, false, SIGUSR1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Started started = Start([&c](int, int) { c.Program(); });
        const int status = WaitStatus(started.Starter, "as its program ended");
        EXPECT_EQ(WIFEXITED(status), c.Exited);
        EXPECT_EQ(c.Exited ? WEXITSTATUS(status) : WTERMSIG(status), c.Code);
        Finish(started);
    }
}

// SIGTERM, SIGINT and SIGHUP to the launcher reach the program: one that
// handles them ends as it chooses; one that leaves them at their default
// action ends by the signal, and the starter is told so (a shell's loop
// stops on Ctrl+C), not an exit code of 128 + the signal.
TEST(Launcher, ForwardsTheEndSignalsToTheProgram)
{
    for (const bool handled : {true, false}) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(testing::Message() << strsignal(signal) << (handled ? ", handled" : ", default action"));
            Started started = Start([handled](int report, int hold) {
                static volatile std::sig_atomic_t got = 0;
                if (handled) {
                    struct sigaction action {};
                    action.sa_handler = [](int number) { got = number; };
                    sigemptyset(&action.sa_mask);
                    for (const int each : {SIGTERM, SIGINT, SIGHUP})
                        sigaction(each, &action, nullptr);
                }
                Say(report, "ready");
                if (!handled)
                    WaitForHold(hold);
                while (got == 0)
                    pause();
                _exit(100 + got);
            });
            ASSERT_EQ(ReadLine(started.Report, "the program's ready"), "ready");
            kill(started.Starter, signal);
            const int status = WaitStatus(started.Starter, "after the signal");
            if (handled) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 100 + signal) << "wait status " << status;
            } else {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "wait status " << status;
            }
            Finish(started);
            // A launcher that hangs on one hangs on all: one deadline is enough.
            if (HasFailure())
                return;
        }
    }
}

// The program is in a process group of its own: a signal to the starter's
// group (a terminal's Ctrl+C) reaches it through the launcher only.
TEST(Launcher, TheProgramHasAProcessGroupOfItsOwn)
{
    Started started = Start([](int report, int hold) {
        Say(report, std::to_string(getpgrp() == getpid() ? 1 : 0));
        WaitForHold(hold);
        _exit(0);
    });
    EXPECT_EQ(ReadLine(started.Report), "1");
    close(std::exchange(started.Hold, -1));
    const int status = WaitStatus(started.Starter, "after its program");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Finish(started);
}

} // namespace
