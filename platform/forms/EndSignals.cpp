// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "forms/EndSignals.h"

#include "runtime/Boundary.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace forms {

namespace {

constexpr std::array kEndSignals{SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read by the event loop.
int pipeEnds[2] = {-1, -1};
volatile std::sig_atomic_t ending = 0;

std::function<void()>& EndAction()
{
    static std::function<void()> action;
    return action;
}

// Async-signal-safe: a write to a non-blocking pipe, or the signal again
// with its default action.
extern "C" void OnEndSignal(int signal)
{
    if (ending != 0) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    ending = 1;
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    (void)!write(pipeEnds[1], &byte, 1); // NOLINT(readability-implicit-bool-conversion): silences warn_unused_result
    errno = saved;
}

} // namespace

void EndingStarted() noexcept
{
    ending = 1;
}

void InstallEndSignals(std::function<void()> end)
{
    EndAction() = std::move(end);
    static const bool installed = [] {
        if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        struct sigaction action {};
        action.sa_handler = OnEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int signal : kEndSignals)
            sigaction(signal, &action, nullptr);
        return true;
    }();
    if (!installed)
        return;
    // Lives as long as the application object; its loop reads the byte and
    // ends.
    auto* notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte = 0;
        while (read(pipeEnds[0], &byte, 1) == 1) {
        }
        if (EndAction())
            runtime::Guarded([] { EndAction()(); });
    });
}

} // namespace forms
