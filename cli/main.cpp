// multiples-cli LOWER UPPER: runs the search on two in-memory fields holding
// the argument texts and writes the answer and a newline to standard output.

#include "Failures.h"
#include "Search.h"
#include "Version.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

constexpr std::string_view kUsage =
    "Usage: multiples-cli LOWER UPPER\n"
    "Prints every positive multiple of three from LOWER to UPPER, ascending,\n"
    "each followed by \"; \", then a newline.\n"
    "\n"
    "LOWER and UPPER are whole numbers: decimal (-7, +42, 007) or hexadecimal\n"
    "with the prefix $, x, X, 0x or 0X ($1F, 0x1f). Leading blanks are allowed.\n"
    "\n"
    "Exit status: 0 on success, 1 when the search fails or the output cannot be\n"
    "written, 2 on wrong usage.\n"
    "\n"
    "Options:\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

// Writes the whole text to fd, retrying short and interrupted writes.
// Returns 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        // Stay below the kernel's limit of about 2 GiB a call.
        const ssize_t n = write(fd, text.data(), std::min<std::size_t>(text.size(), std::size_t{1} << 30));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

void Complain(std::string_view message)
{
    WriteAll(STDERR_FILENO, std::string(message) + '\n');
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
    if (argc != 3) {
        WriteAll(STDERR_FILENO, kUsage);
        return 2;
    }

    const MemoryField lower(argv[1]);
    const MemoryField upper(argv[2]);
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
