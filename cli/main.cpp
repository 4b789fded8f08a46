// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// multiples-cli LOWER UPPER: runs the search on two in-memory fields holding
// the argument texts and writes the answer and a newline to standard output.

#include "Failures.h"
#include "Search.h"
#include "Utf8.h"
#include "Version.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <poll.h>
#include <unistd.h>

namespace {

constexpr std::string_view kUsage =
    "Usage: multiples-cli [--] LOWER UPPER\n"
    "Prints every positive multiple of three from LOWER to UPPER, ascending,\n"
    "each followed by \"; \", then a newline.\n"
    "\n"
    "LOWER and UPPER are whole numbers: decimal (-7, +42, 007) or hexadecimal\n"
    "with the prefix $, x, X, 0x or 0X ($1F, 0x1f). Leading blanks are allowed.\n"
    "A first argument \"--\" ends the options: what follows are the bounds.\n"
    "\n"
    "Exit status: 0 on success, 1 when the search fails or the output cannot be\n"
    "written, 2 on wrong usage.\n"
    "\n"
    "Options:\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

// Writes the whole text to fd, retrying short and interrupted writes, and
// waiting for a non-blocking one (a pipe some programs hand over) to take
// more. Returns 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        // Stay below the kernel's limit of about 2 GiB a call.
        const ssize_t n = write(fd, text.data(), std::min<std::size_t>(text.size(), std::size_t{1} << 30));
        if (n >= 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd ready{fd, POLLOUT, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR)
                return errno;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// A message as a terminal may be shown it: what a rejected bound brings in
// may hold control characters that a terminal would obey. Those (C0, DEL, and
// C1 as UTF-8), and bytes that are no part of well-formed UTF-8, are written
// as a backslash and three octal digits a byte, as other tools write them in
// diagnostics; every other character stays as it is.
std::string TerminalSafe(std::string_view message)
{
    std::string out;
    out.reserve(message.size());
    const auto escape = [&out](unsigned char byte) {
        const char digits[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                               static_cast<char>('0' + (byte & 7))};
        out.append(digits, sizeof digits);
    };
    while (!message.empty()) {
        char32_t code = 0;
        const std::size_t taken =
            DecodeUtf8(reinterpret_cast<const unsigned char*>(message.data()), message.size(), code);
        const bool stray = taken == 1 && static_cast<unsigned char>(message[0]) >= 0x80;
        const bool control = stray || code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0);
        if (control) {
            for (std::size_t i = 0; i < taken; ++i)
                escape(static_cast<unsigned char>(message[i]));
        } else {
            out.append(message.substr(0, taken));
        }
        message.remove_prefix(taken);
    }
    return out;
}

void Complain(std::string_view message)
{
    WriteAll(STDERR_FILENO, TerminalSafe(message) + '\n');
}

} // namespace

int main(int argc, char* argv[])
{
    // A closed pipe must surface as a failed write, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);

    if (argc == 2 && std::string_view(argv[1]) == "--help")
        return WriteAll(STDOUT_FILENO, kUsage) == 0 ? 0 : 1;
    if (argc == 2 && std::string_view(argv[1]) == "--version")
        return WriteAll(STDOUT_FILENO, "multiples-cli " MULTIPLES_VERSION "\n") == 0 ? 0 : 1;
    // "--" first ends the options, as everywhere: "-- -7 7".
    const int first = argc > 1 && std::string_view(argv[1]) == "--" ? 2 : 1;
    if (argc - first != 2) {
        WriteAll(STDERR_FILENO, kUsage);
        return 2;
    }

    const MemoryField lower(argv[first]);
    const MemoryField upper(argv[first + 1]);
    MemoryField result;
    try {
        FindMultiplesOfThree(lower, upper, result);
    } catch (const Exception& failure) {
        Complain(FailureDisplayText(failure.Message()));
        return 1;
    }

    int error = WriteAll(STDOUT_FILENO, result.View());
    if (error == 0)
        error = WriteAll(STDOUT_FILENO, "\n");
    if (error != 0) {
        Complain(std::string("multiples-cli: cannot write the result: ") + std::strerror(error));
        return 1;
    }
    return 0;
}
