// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// multiples-cli LOWER UPPER: runs the search on two in-memory fields holding
// the argument texts and writes the answer and a newline to standard output.

#include "cli/Output.h"
#include "cli/Version.h"
#include "runtime/Crew.h"
#include "runtime/FailureExcerpt.h"
#include "runtime/Failures.h"
#include "runtime/Memory.h"
#include "runtime/WaitWord.h"
#include "search/Search.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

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
    void SetGeneratedText(std::shared_ptr<const runtime::GeneratedText> text) override
    {
        text_.clear();
        generated_ = std::move(text);
    }
    std::uint64_t MemoryToHold(const runtime::GeneratedText&) const override { return 0; }

    // The text and then `suffix`; `spare` as WriteGenerated takes it.
    int WriteTo(int fd, std::string_view suffix, runtime::PieceWork* spare) const
    {
        return generated_ != nullptr ? WriteGenerated(fd, *generated_, suffix, spare)
                                     : WriteAll(fd, text_ + std::string(suffix));
    }

private:
    std::string text_;
    std::shared_ptr<const runtime::GeneratedText> generated_;
};

// The sequence filled on a thread of its own, from as many as the fill
// takes, while the answer is written: the text does not read it. Until
// Finish, nothing else reads or changes RangeValues.
class BackgroundFill final : public search::SequenceFiller {
public:
    void Fill(runtime::IntegerArray& values, std::int32_t first) noexcept override
    {
        values_ = &values;
        first_ = first;
        // A sequence that one thread fills, and any without a thread to
        // spare: at once.
        const auto bytes = static_cast<std::size_t>(values.Length()) * sizeof(std::int32_t);
        if (runtime::PrefaultThreads(bytes) <= 1 || crew_.Start(1, &BackgroundFill::Member, this) == 0)
            Member(this, 0);
    }

    // Waits for the fill to end (at once where none was begun).
    void Finish() noexcept { crew_.Join(); }

    // Whether the fill has ended; its writes are seen after a true.
    bool Filled() const noexcept { return filled_.load(std::memory_order_acquire) != 0; }
    void AwaitFilled() noexcept
    {
        while (filled_.load(std::memory_order_acquire) == 0)
            runtime::WaitWhileEqual(filled_, 0);
    }

private:
    static void Member(void* context, unsigned) noexcept
    {
        auto* self = static_cast<BackgroundFill*>(context);
        search::FillSequence(*self->values_, self->first_);
        self->filled_.store(1, std::memory_order_release);
        runtime::WakeAll(self->filled_);
    }

    runtime::IntegerArray* values_ = nullptr;
    std::int32_t first_ = 0;
    std::atomic<std::uint32_t> filled_{0};
    runtime::Crew crew_;
};

// The sequence's pages handed back piece by piece once it is whole: never
// a page the fill has still to write.
class ReleaseWhenFilled final : public runtime::PieceWork {
public:
    ReleaseWhenFilled(BackgroundFill& fill, void* data, std::size_t size) noexcept : fill_(fill), release_(data, size)
    {
    }
    bool DoPiece() noexcept override { return fill_.Filled() && release_.DoPiece(); }
    bool AwaitPiece() noexcept override
    {
        fill_.AwaitFilled();
        return release_.DoPiece();
    }

private:
    BackgroundFill& fill_;
    runtime::PageRelease release_;
};

// Every message on standard error is led by the program's name.
void Complain(std::string_view message)
{
    try {
        WriteAll(STDERR_FILENO, std::string(kProgram) + runtime::WithControlsShown(message) + '\n');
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
    struct sigaction old {};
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
    const runtime::MemoryField lower(lowerText);
    const runtime::MemoryField upper(upperText);
    OutputField result;
    // The answer is written while the sequence is filled (the fill ends
    // before Run returns, also when it throws).
    BackgroundFill fill;
    try {
        FindMultiplesOfThree(lower, upper, result, runtime::SystemMemoryHeadroom, fill);
    } catch (const Exception& failure) {
        Complain(runtime::FailureDisplayText(failure.Message()));
        return 1;
    }

    // The sequence is not needed for writing the answer: once it is whole,
    // the makers that wait or have nothing left to make hand it back to the
    // kernel piece by piece, instead of one unmapping at the exit, after
    // the writing.
    ReleaseWhenFilled release(fill, RangeValues.Data(), RangeValues.StorageBytes());
    int error = 0;
    try {
        error = result.WriteTo(STDOUT_FILENO, "\n", &release);
    } catch (const std::bad_alloc&) {
        // No buffers beside the sequence (an address-space limit): without
        // it they may fit. Nothing has been written yet.
        fill.Finish();
        if (RangeValues.StorageBytes() == 0)
            throw;
        RangeValues.SetLength(0);
        error = result.WriteTo(STDOUT_FILENO, "\n", nullptr);
    }
    fill.Finish();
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
    Complain(runtime::FailureDisplayText(EOutOfMemory().Message()));
    return 1;
}
