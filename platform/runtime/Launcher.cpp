// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "runtime/Launcher.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace runtime {

namespace {

constexpr std::array kForwarded{SIGTERM, SIGINT, SIGHUP};

// The program's end of the socket the status goes through, while there is a
// launcher to hand it to.
int statusFd = -1;

// The launcher's life: forwards the signals, and ends as the program tells
// or as it ended. Never returns.
[[noreturn]] void Launch(pid_t program, int status, const sigset_t& forwarded)
{
    const int signals = signalfd(-1, &forwarded, SFD_CLOEXEC);
    for (;;) {
        std::array<pollfd, 2> fds{{{status, POLLIN, 0}, {signals, POLLIN, 0}}};
        if (poll(fds.data(), signals >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (read(signals, &info, sizeof info) == sizeof info)
                kill(program, static_cast<int>(info.ssi_signo));
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            unsigned char code = 0;
            const ssize_t got = read(status, &code, 1);
            if (got == 1)
                _exit(code);
            if (got == 0 || errno != EINTR)
                break;
        }
    }
    // The program ended without handing a status over: end as it did.
    int how = 0;
    while (waitpid(program, &how, 0) < 0) {
        if (errno != EINTR)
            _exit(1);
    }
    if (WIFEXITED(how))
        _exit(WEXITSTATUS(how));
    if (WIFSIGNALED(how)) {
        const int signal = WTERMSIG(how);
        std::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(signal);
        _exit(128 + signal);
    }
    _exit(1);
}

} // namespace

void StartLauncher() noexcept
{
    if (statusFd >= 0)
        return;
    // A socket rather than a pipe: the status is sent without SIGPIPE,
    // should the launcher be gone.
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    // Blocked across the fork: a signal that comes meanwhile waits for the
    // launcher's signalfd, or for the program's own handlers.
    sigset_t forwarded;
    sigset_t before;
    sigemptyset(&forwarded);
    for (const int signal : kForwarded)
        sigaddset(&forwarded, signal);
    sigprocmask(SIG_BLOCK, &forwarded, &before);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        statusFd = ends[1];
        setpgid(0, 0);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        sigprocmask(SIG_SETMASK, &before, nullptr);
        return;
    }
    close(ends[1]);
    Launch(child, ends[0], forwarded);
}

bool HaveLauncher() noexcept
{
    return statusFd >= 0;
}

void ReleaseLauncher(int code) noexcept
{
    if (statusFd < 0)
        return;
    const auto byte = static_cast<unsigned char>(code);
    while (send(statusFd, &byte, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
    close(statusFd);
    statusFd = -1;
    if (const int null = open("/dev/null", O_RDWR | O_CLOEXEC); null >= 0) {
        for (int fd = 0; fd <= 2; ++fd)
            dup2(null, fd);
        if (null > 2)
            close(null);
    }
}

} // namespace runtime
