// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The launcher, as whoever starts the program sees it: a process of the
// test's own calls StartLauncher and then plays a program's part (released
// with a status, ended by itself, by a signal, or by the SIGTERM the
// launcher forwards). The test waits for that process as a shell would and
// reads its standard output as a pipe would.

#include "runtime/Launcher.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One started "program": the starter's pid (the launcher), the read ends of
// its standard output and of a pipe the program reports its pid on, and
// the write end of a pipe that holds the program until the test closes it.
struct Started {
    pid_t Starter = -1;
    int Output = -1;
    int Report = -1;
    int Hold = -1;
};

// Reads one line from `fd`; empty at its end. A guard of 30 s against a hang.
std::string ReadLine(int fd)
{
    std::string line;
    char c = 0;
    while (true) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 30000) <= 0 || read(fd, &c, 1) != 1 || c == '\n')
            return line;
        line += c;
    }
}

// Whether `fd` reaches its end (nothing more comes, nobody holds it).
bool ReachesEnd(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    char c = 0;
    return poll(&ready, 1, 30000) == 1 && read(fd, &c, 1) == 0;
}

// Starts a process that calls StartLauncher and then runs `program`, which
// gets the report and hold ends; the program's standard output is the
// test's Output pipe.
Started Start(const std::function<void(int report, int hold)>& program)
{
    std::array<int, 2> output{};
    std::array<int, 2> report{};
    std::array<int, 2> hold{};
    EXPECT_EQ(pipe(output.data()), 0);
    EXPECT_EQ(pipe(report.data()), 0);
    EXPECT_EQ(pipe(hold.data()), 0);
    const pid_t starter = fork();
    if (starter == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        close(output[1]);
        close(report[0]);
        close(hold[1]);
        runtime::StartLauncher();
        // The program's process from here on.
        program(report[1], hold[0]);
        _exit(0);
    }
    close(output[1]);
    close(report[1]);
    close(hold[0]);
    return {starter, output[0], report[0], hold[1]};
}

void Say(int fd, const std::string& text)
{
    const std::string line = text + "\n";
    // NOLINTNEXTLINE(readability-implicit-bool-conversion): silences warn_unused_result
    (void)!write(fd, line.data(), line.size());
}

// Blocks until the test closes its end of `hold`.
void WaitForHold(int hold)
{
    char c = 0;
    while (read(hold, &c, 1) > 0) {
    }
}

int WaitStatus(pid_t pid)
{
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
}

void Finish(Started& started)
{
    for (int* fd : {&started.Output, &started.Report, &started.Hold})
        if (*fd >= 0)
            close(std::exchange(*fd, -1));
}

TEST(Launcher, ReleasedItEndsWithTheStatusWhileTheProgramGoesOnDetached)
{
    Started started = Start([](int report, int hold) {
        // What the test cannot see from here, it is told.
        Say(report, runtime::HaveLauncher() ? std::to_string(getpid()) : "no launcher");
        runtime::ReleaseLauncher(7);
        Say(report, runtime::HaveLauncher() ? "still a launcher" : "released");
        // Goes to /dev/null now: no pipe of the starter's waits for it.
        std::puts("after the release");
        std::fflush(stdout);
        WaitForHold(hold);
        _exit(0);
    });
    const std::string pid = ReadLine(started.Report);
    ASSERT_NE(pid.find_first_of("0123456789"), std::string::npos) << pid;
    const pid_t program = std::stoi(pid);
    EXPECT_EQ(ReadLine(started.Report), "released");
    const int status = WaitStatus(started.Starter);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_TRUE(ReachesEnd(started.Output)) << "the starter's output pipe is still held";
    EXPECT_EQ(kill(program, 0), 0) << "the program ended with its launcher";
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
        const int status = WaitStatus(started.Starter);
        EXPECT_EQ(WIFEXITED(status), c.Exited);
        EXPECT_EQ(c.Exited ? WEXITSTATUS(status) : WTERMSIG(status), c.Code);
        Finish(started);
    }
}

// SIGTERM, SIGINT and SIGHUP to the launcher reach the program.
TEST(Launcher, ForwardsTheEndSignalsToTheProgram)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Started started = Start([](int report, int) {
            static volatile std::sig_atomic_t got = 0;
            struct sigaction action {};
            action.sa_handler = [](int number) { got = number; };
            sigemptyset(&action.sa_mask);
            for (const int each : {SIGTERM, SIGINT, SIGHUP})
                sigaction(each, &action, nullptr);
            Say(report, "ready");
            while (got == 0)
                pause();
            _exit(100 + got);
        });
        ASSERT_EQ(ReadLine(started.Report), "ready");
        kill(started.Starter, signal);
        const int status = WaitStatus(started.Starter);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 100 + signal);
        Finish(started);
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
    const int status = WaitStatus(started.Starter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    Finish(started);
}

} // namespace
