// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// multiples-cli LOWER UPPER: runs the search on two in-memory fields holding
// the argument texts and writes the answer and a newline to standard output.

#include "cli/Output.h"
#include "cli/Version.h"
#include "runtime/Crew.h"
#include "runtime/Failures.h"
#include "runtime/Memory.h"
#include "runtime/WaitWord.h"
#include "runtime/Utf8.h"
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

    // The text and then `suffix`; `spare` as WriteGenerated takes it.
    int WriteTo(int fd, std::string_view suffix, PieceWork* spare) const
    {
        return generated_ != nullptr ? WriteGenerated(fd, *generated_, suffix, spare)
                                     : WriteAll(fd, text_ + std::string(suffix));
    }

private:
    std::string text_;
    std::shared_ptr<const GeneratedText> generated_;
};

// The sequence filled on a thread of its own, from as many as the fill
// takes, while the answer is written: the text does not read it. Until
// Finish, nothing else reads or changes RangeValues.
class BackgroundFill final : public SequenceFiller {
public:
    void Fill(IntegerArray& values, std::int32_t first) noexcept override
    {
        values_ = &values;
        first_ = first;
        // A sequence that one thread fills, and any without a thread to
        // spare: at once.
        const auto bytes = static_cast<std::size_t>(values.Length()) * sizeof(std::int32_t);
        if (PrefaultThreads(bytes) <= 1 || crew_.Start(1, &BackgroundFill::Member, this) == 0)
            Member(this, 0);
    }

    // Waits for the fill to end (at once where none was begun).
    void Finish() noexcept { crew_.Join(); }

    // Whether the fill has ended; its writes are seen after a true.
    bool Filled() const noexcept { return filled_.load(std::memory_order_acquire) != 0; }
    void AwaitFilled() noexcept
    {
        while (filled_.load(std::memory_order_acquire) == 0)
            WaitWhileEqual(filled_, 0);
    }

private:
    static void Member(void* context, unsigned) noexcept
    {
        auto* self = static_cast<BackgroundFill*>(context);
        FillSequence(*self->values_, self->first_);
        self->filled_.store(1, std::memory_order_release);
        WakeAll(self->filled_);
    }

    IntegerArray* values_ = nullptr;
    std::int32_t first_ = 0;
    std::atomic<std::uint32_t> filled_{0};
    Crew crew_;
};

// The sequence's pages handed back piece by piece once it is whole: never
// a page the fill has still to write.
class ReleaseWhenFilled final : public PieceWork {
public:
    ReleaseWhenFilled(BackgroundFill& fill, void* data, std::size_t size) noexcept : fill_(fill), release_(data, size) {}
    bool DoPiece() noexcept override { return fill_.Filled() && release_.DoPiece(); }
    bool AwaitPiece() noexcept override
    {
        fill_.AwaitFilled();
        return release_.DoPiece();
    }

private:
    BackgroundFill& fill_;
    PageRelease release_;
};

// A message as a terminal may be shown it: what a rejected bound brings in
// may hold control characters that a terminal would obey. Those (C0, DEL, and
// C1 as UTF-8), the bidirectional embeddings, overrides and isolates
// (U+202A to U+202E, U+2066 to U+2069), which would reorder the rest of the
// line, and bytes that are no part of well-formed UTF-8, are written as a
// backslash and three octal digits a byte, as other tools write them in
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
            utf8::DecodeSequence(reinterpret_cast<const unsigned char*>(message.data()), message.size(), code);
        const bool stray = taken == 1 && static_cast<unsigned char>(message[0]) >= 0x80;
        const bool bidi = (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        const bool control = stray || bidi || code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0);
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
    try {
        WriteAll(STDERR_FILENO, TerminalSafe(message) + '\n');
    } catch (const std::bad_alloc&) {
        // No memory for the escaped copy: the failure's kind at least.
        WriteAll(STDERR_FILENO, "Out of memory.\n");
    }
}

// Searches and writes the answer; what main returns.
int Run(const char* lowerText, const char* upperText)
{
    const MemoryField lower(lowerText);
    const MemoryField upper(upperText);
    OutputField result;
    // The answer is written while the sequence is filled (the fill ends
    // before Run returns, also when it throws).
    BackgroundFill fill;
    try {
        FindMultiplesOfThree(lower, upper, result, SystemMemoryHeadroom, fill);
    } catch (const Exception& failure) {
        Complain(FailureDisplayText(failure.Message()));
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
        Complain(std::string("multiples-cli: cannot write the result: ") + std::strerror(error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // A closed pipe and a file-size limit (ulimit -f) must surface as failed
    // writes (EPIPE, EFBIG), not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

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
