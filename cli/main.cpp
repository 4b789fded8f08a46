// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// multiples-cli LOWER UPPER: runs the search on two in-memory fields holding
// the argument texts and writes the answer and a newline to standard output.

#include "cli/Output.h"
#include "cli/Version.h"
#include "runtime/Cpus.h"
#include "runtime/FailureExcerpt.h"
#include "runtime/Failures.h"
#include "search/Search.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <signal.h>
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
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "A negative number is a bound, not an option: multiples-cli -7 7.\n";

constexpr std::string_view kProgram = "multiples-cli: ";

// The result field: keeps a generated answer as its generator, to be
// written out in chunks, never whole.
class OutputField final : public Field {
public:
    std::string Text() const override { return text_; }
    void SetText(std::string text) override
    {
        text_ = std::move(text);
        generated_.reset();
    }
    void SetGeneratedText(std::shared_ptr<const GeneratedText> text) override
    {
        text_.clear();
        generated_ = std::move(text);
    }
    std::uint64_t MemoryToHold(const GeneratedText&) const override { return 0; }

    // The text and then `suffix`.
    int WriteTo(int fd, std::string_view suffix) const
    {
        return generated_ != nullptr ? WriteGenerated(fd, *generated_, suffix) : WriteAll(fd, text_ + std::string(suffix));
    }

private:
    std::string text_;
    std::shared_ptr<const GeneratedText> generated_;
};

// Every message on standard error is led by the program's name.
void Complain(std::string_view message)
{
    try {
        WriteAll(STDERR_FILENO, std::string(kProgram) + WithControlsShown(message) + '\n');
    } catch (const std::bad_alloc&) {
        // No memory for the escaped copy: the failure's kind at least.
        WriteAll(STDERR_FILENO, "multiples-cli: Out of memory.\n");
    }
}

// Whether SIGPIPE was at its default action when the program started: then
// a reader that went away ends the program as it ends any filter in a pipe,
// by that signal and silently; a caller that ignores it hears of the failed
// write instead. The program itself ignores it from the start, so that
// every failed write is seen where it happens.
bool gPipeSignalWasDefault = false;

void IgnoreWriteSignals()
{
    struct sigaction old{};
    gPipeSignalWasDefault = sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL;
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit (ulimit -f) must surface as a failed write (EFBIG).
    std::signal(SIGXFSZ, SIG_IGN);
}

// After a write to standard output failed with `error`: a closed pipe ends
// the program by SIGPIPE where that was the caller's choice. Returns only
// otherwise.
void EndByPipeSignalIf(int error)
{
    if (error != EPIPE || !gPipeSignalWasDefault)
        return;
    std::signal(SIGPIPE, SIG_DFL);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    raise(SIGPIPE);
}

// Writes `text` to standard output, as --help and --version do: 0 or 1.
int WriteOut(std::string_view text)
{
    const int error = WriteAll(STDOUT_FILENO, text);
    if (error == 0)
        return 0;
    EndByPipeSignalIf(error);
    Complain(std::string("cannot write: ") + std::strerror(error));
    return 1;
}

// The options before the bounds, unless "--" comes first: -h, --help,
// -V, --version, and any other word led by "--" is unknown. Everything else
// is a bound, "-7" and "-$1F" included.
enum class Option { None, Help, Version, Unknown };

Option OptionsOf(int argc, char* argv[], std::string& unknown)
{
    if (argc > 1 && std::string_view(argv[1]) == "--")
        return Option::None;
    Option found = Option::None;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "-h" || argument == "--help") {
            if (found == Option::None)
                found = Option::Help;
        } else if (argument == "-V" || argument == "--version") {
            if (found == Option::None)
                found = Option::Version;
        } else if (argument.size() > 2 && argument.substr(0, 2) == "--") {
            unknown = argument;
            return Option::Unknown;
        }
    }
    return found;
}

// Searches and writes the answer; what main returns.
int Run(const char* lowerText, const char* upperText)
{
    const MemoryField lower(lowerText);
    const MemoryField upper(upperText);
    OutputField result;
    try {
        FindMultiplesOfThree(lower, upper, result);
    } catch (const Exception& failure) {
        Complain(FailureDisplayText(failure.Message()));
        return 1;
    }

    // The sequence is not needed for writing the answer: where it is long
    // and a core is to spare, it is handed back to the kernel beside the
    // writing instead of at the exit, after it (2 GiB take 7-10 ms).
    constexpr std::size_t kReleaseBesideFrom = std::size_t{64} << 20;
    std::thread release;
    if (RangeValues.StorageBytes() >= kReleaseBesideFrom && UsableCpus() >= 3) {
        try {
            release = std::thread([] { RangeValues.SetLength(0); });
        } catch (const std::system_error&) {
            // Released at the exit then.
        }
    }
    struct Join {
        std::thread& thread;
        ~Join()
        {
            if (thread.joinable())
                thread.join();
        }
    } join{release};

    int error = 0;
    try {
        error = result.WriteTo(STDOUT_FILENO, "\n");
    } catch (const std::bad_alloc&) {
        // No buffers while the sequence is still being handed back (an
        // address-space limit): once it is, they may fit. Nothing has been
        // written yet.
        if (!release.joinable())
            throw;
        release.join();
        error = result.WriteTo(STDOUT_FILENO, "\n");
    }
    if (error != 0) {
        EndByPipeSignalIf(error);
        Complain(std::string("cannot write the result: ") + std::strerror(error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    IgnoreWriteSignals();

    std::string unknown;
    switch (OptionsOf(argc, argv, unknown)) {
    case Option::Help:
        return WriteOut(kUsage);
    case Option::Version:
        return WriteOut("multiples-cli " MULTIPLES_VERSION "\n");
    case Option::Unknown:
        Complain("unknown option '" + unknown + "'");
        WriteAll(STDERR_FILENO, kUsage);
        return 2;
    case Option::None:
        break;
    }
    // "--" first ends the options, as everywhere: "-- -7 7".
    const int first = argc > 1 && std::string_view(argv[1]) == "--" ? 2 : 1;
    if (argc - first != 2) {
        Complain(argc - first < 2 ? "a bound is missing: LOWER and UPPER are needed"
                                  : "too many arguments: only LOWER and UPPER are taken");
        WriteAll(STDERR_FILENO, kUsage);
        return 2;
    }

    // Whatever cannot be had, a buffer or a thread, ends the program as a
    // search that found no memory does.
    try {
        return Run(argv[first], argv[first + 1]);
    } catch (const std::bad_alloc&) {
    } catch (const std::system_error&) {
    }
    Complain(FailureDisplayText(EOutOfMemory().Message()));
    return 1;
}
