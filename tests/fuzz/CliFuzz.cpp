// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Fuzz target for multiples-cli's arguments and output: its main block
// (built into this program under another name) is run on arguments the
// input makes, raw bytes and all, with standard output and error pipes read
// whole; what it writes and returns must be what a plain reading of the
// usage and the search says. The input is a count of arguments, then the
// arguments, each ended by a zero byte; a flag in the count's byte makes
// standard output non-blocking.

#include "support/Reference.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// multiples-cli's main.
int MultiplesCliMain(int argc, char* argv[]);

namespace {

// Answers longer than this (about 8 MB) are not tried: the run would take
// long, and every size of chunk is met below it.
constexpr std::int64_t kLongestRange = 1000000;
// Longer arguments make no other case: the messages quote them whole below
// the excerpt's limit.
constexpr std::size_t kLongestArgument = 100;
// What every message on standard error begins with.
constexpr std::string_view kProgram = "multiples-cli: ";

void Check(bool ok, const char* what, const std::vector<std::string>& args)
{
    if (ok)
        return;
    std::fprintf(stderr, "cli fuzz: %s differs, for %zu arguments:", what, args.size());
    for (const std::string& arg : args) {
        std::fputs(" '", stderr);
        for (const char c : arg)
            std::fprintf(stderr, c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", static_cast<unsigned char>(c));
        std::fputs("'", stderr);
    }
    std::fputs("\n", stderr);
    std::abort();
}

std::string ReadAll(int fd)
{
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

struct Run {
    int Code;
    std::string Out;
    std::string Err;
};

Run RunCli(const std::vector<std::string>& args, bool nonBlocking)
{
    std::vector<std::string> strings{"multiples-cli"};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(strings.size() + 1);
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        std::abort();
    const int savedOut = dup(STDOUT_FILENO);
    const int savedErr = dup(STDERR_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[1]);
    close(err[1]);
    if (nonBlocking)
        fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);
    Run run{};
    std::thread outReader([&] { run.Out = ReadAll(out[0]); });
    std::thread errReader([&] { run.Err = ReadAll(err[0]); });
    run.Code = MultiplesCliMain(static_cast<int>(strings.size()), argv.data());
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
    close(savedOut);
    close(savedErr);
    outReader.join();
    errReader.join();
    close(out[0]);
    close(err[0]);
    return run;
}

bool Printable(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool StartsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t count = (data[0] & 0x7F) % 5;
    const bool nonBlocking = (data[0] & 0x80) != 0;
    std::vector<std::string> args(count);
    std::size_t at = 1;
    for (std::string& arg : args) {
        while (at < size && data[at] != 0) {
            if (arg.size() < kLongestArgument)
                arg.push_back(static_cast<char>(data[at]));
            ++at;
        }
        ++at;
    }

    // What the usage says.
    const std::size_t first = !args.empty() && args[0] == "--" ? 1 : 0;
    const bool search = args.size() - first == 2;
    if (search) {
        const auto lower = test_support::reference::IntegerFromText(args[first]);
        const auto upper = test_support::reference::IntegerFromText(args[first + 1]);
        if (lower && upper) {
            const std::int64_t length = std::int64_t{*upper} - *lower + 1;
            if (length > kLongestRange && length < 536870912)
                return 0;
        }
    }
    const Run run = RunCli(args, nonBlocking);

    // The options, unless "--" comes first: the first of -h/--help and
    // -V/--version anywhere, unless a word led by "--" (other than "--"
    // itself) comes before the end of the scan, which is unknown.
    enum class Option { None, Help, Version, Unknown } option = Option::None;
    if (first == 0) {
        for (const std::string& arg : args) {
            if (arg == "-h" || arg == "--help") {
                if (option == Option::None)
                    option = Option::Help;
            } else if (arg == "-V" || arg == "--version") {
                if (option == Option::None)
                    option = Option::Version;
            } else if (arg.size() > 2 && StartsWith(arg, "--")) {
                option = Option::Unknown;
                break;
            }
        }
    }
    const std::string usage = "Usage: multiples-cli [--] LOWER UPPER\n";
    if (option == Option::Help) {
        Check(run.Code == 0 && StartsWith(run.Out, usage) && run.Err.empty(), "--help", args);
        return 0;
    }
    if (option == Option::Version) {
        Check(run.Code == 0 && StartsWith(run.Out, "multiples-cli ") && EndsWith(run.Out, "\n") &&
                  run.Out.find('\n') == run.Out.size() - 1 && run.Err.empty(),
              "--version", args);
        return 0;
    }
    if (option == Option::Unknown || !search) {
        Check(run.Code == 2 && run.Out.empty() && StartsWith(run.Err, std::string(kProgram)) &&
                  run.Err.find(usage) != std::string::npos,
              "the usage", args);
        return 0;
    }
    const test_support::reference::Outcome expected = test_support::reference::Search(args[first], args[first + 1]);
    if (expected.failure.empty()) {
        Check(run.Code == 0, "the exit code", args);
        Check(run.Err.empty(), "standard error", args);
        Check(run.Out == expected.text + "\n", "the answer", args);
        return 0;
    }
    Check(run.Code == 1 && run.Out.empty(), "a failed search's exit and output", args);
    if (expected.failure == "Range check error") {
        Check(run.Err == std::string(kProgram) + "Range check error.\n", "the range message", args);
        return 0;
    }
    // A rejected bound is quoted: as it is when it is printable ASCII,
    // with what a terminal would obey escaped otherwise.
    const std::string& rejected = test_support::reference::IntegerFromText(args[first]) ? args[first + 1] : args[first];
    if (Printable(rejected)) {
        Check(run.Err == std::string(kProgram) + "'" + rejected + "' is not a valid integer value.\n", "the message",
              args);
        return 0;
    }
    Check(StartsWith(run.Err, std::string(kProgram) + "'") && EndsWith(run.Err, "' is not a valid integer value.\n"),
          "the message's frame", args);
    for (std::size_t i = kProgram.size(); i + 1 < run.Err.size(); ++i)
        Check(static_cast<unsigned char>(run.Err[i]) >= 0x20 && run.Err[i] != 0x7F, "a control byte in the message",
              args);
    return 0;
}
