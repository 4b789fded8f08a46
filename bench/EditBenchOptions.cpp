// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "EditBenchOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace editbench {

namespace {

// Does not return, so the parsers below need no fallback value after calling it. Code 0 answers
// --help on standard output; a bad argument uses 2 and goes to standard error.
[[noreturn]] void Usage(int code)
{
    // The text is itself the format string, so a literal percent sign has to be doubled.
    std::fprintf(code == 0 ? stdout : stderr,
                 "usage: multiples-edit-bench [options]\n"
                 "  --sizes LIST            text sizes in bytes for the per-action figures, comma-separated,\n"
                 "                          e.g. 10,1e3,1e6,1.9e9 (default 10,1e3,1e5,1e6,1e7,1e8,1e9,1.9e9;\n"
                 "                          at most 1931489636, the whole range's answer)\n"
                 "  --qlineedit-sizes LIST  sizes for the plain QLineEdit (default 1e6,1e7)\n"
                 "  --texts LIST            texts for the result field, comma-separated, of answer (stored),\n"
                 "                          generated (the answer as the search leaves it), cyrillic, emoji,\n"
                 "                          token (ASCII letters), invalid (no UTF-8) and cut (the answer's\n"
                 "                          kind after a character cut between two pieces); default all\n"
                 "  --no-qlineedit          no plain QLineEdit figures\n"
                 "  --b N                   upper bound for the click and the peak memory (default 536870911)\n"
                 "  --click-reps N          timed clicks warm and cold (default 3)\n"
                 "  --reps N                repetitions of each action in Edit3 (default 5)\n"
                 "  --qlineedit-reps N      the same for the plain QLineEdit (default 3)\n"
                 "  --cold-sleep S          seconds idle before each cold click (default 6)\n"
                 "  --no-cold               warm clicks only\n"
                 "  --no-click, --no-peak, --no-rejected, --no-actions\n"
                 "                          leave that measurement out\n"
                 "  --timeout S             stop a measurement's process after S seconds (default 150)\n"
                 "  --memory-limit MIB      stop a measurement's process when it holds more than this\n"
                 "                          (default 80 %% of MemAvailable at the start)\n"
                 "QT_QPA_PLATFORM defaults to offscreen and QT_FONT_DPI to 96.\n");
    std::exit(code);
}

// Reads through a double so that 1e3 and 1.9e9 work as well as 1000. A double holds whole numbers
// of this size exactly, so the cast at the end loses nothing.
std::uint64_t ParseSize(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // The negated comparison also refuses nan, which strtod accepts and for which value < 1.0
    // would be false. The upper limit stops inf, the floor test stops 1.5, and the tests of end
    // stop an empty item or trailing characters as in 10k.
    if (errno != 0 || end == text.c_str() || *end != '\0' || !(value >= 1.0) || value > 1931489636.0 ||
        value != std::floor(value)) {
        std::fprintf(stderr, "multiples-edit-bench: '%s' is no text size from 1 to 1931489636\n", text.c_str());
        Usage(2);
    }
    return static_cast<std::uint64_t>(value);
}

std::vector<std::uint64_t> ParseSizes(const std::string& list)
{
    std::vector<std::uint64_t> sizes;
    std::stringstream stream(list);
    for (std::string item; std::getline(stream, item, ',');)
        sizes.push_back(ParseSize(item));
    // The empty item in 10,,20 is already refused by ParseSize, and a trailing comma adds no item.
    // An empty list yields no item at all, so it is caught here.
    if (sizes.empty())
        Usage(2);
    return sizes;
}

// Both bounds are allowed values. For 1e6 strtol stops at the e and the argument is refused,
// although the size lists accept that form.
long ParseInteger(const char* text, long low, long high)
{
    char* end = nullptr;
    // strtol sets errno on overflow but leaves it alone on success, so an old value must be
    // cleared before the test below.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high) {
        std::fprintf(stderr, "multiples-edit-bench: '%s' is no whole number from %ld to %ld\n", text, low, high);
        Usage(2);
    }
    return value;
}

double ParseSeconds(const char* text)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Zero and fractions are accepted, up to one day. A number too large for a double becomes
    // infinity and fails the upper limit; nan fails the negated comparison.
    if (end == text || *end != '\0' || !(value >= 0.0) || value > 86400.0) {
        std::fprintf(stderr, "multiples-edit-bench: '%s' is no number of seconds\n", text);
        Usage(2);
    }
    return value;
}

} // namespace

// Starts from the defaults of Options and overwrites them from left to right, so the last of two
// equal options wins. --memory-limit is turned from MiB into bytes, 64 becoming 67108864.
Options ParseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances the loop's own i, so parsing goes on after the value. The next argument is
        // taken whatever it looks like: in --reps --no-cold the second word goes to ParseInteger,
        // which refuses it.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                Usage(2);
            return argv[++i];
        };
        if (arg == "--sizes")
            options.sizes = ParseSizes(value());
        else if (arg == "--qlineedit-sizes")
            options.lineEditSizes = ParseSizes(value());
        else if (arg == "--texts") {
            // The list replaces the default texts instead of adding to them; order and repeats are
            // kept.
            options.texts.clear();
            std::stringstream stream(value());
            for (std::string item; std::getline(stream, item, ',');) {
                if (item != "answer" && item != "generated" && item != "cyrillic" && item != "emoji" &&
                    item != "token" && item != "invalid" && item != "cut")
                    Usage(2);
                options.texts.push_back(item);
            }
        } else if (arg == "--no-qlineedit")
            options.lineEdit = false;
        else if (arg == "--b")
            options.upper = ParseInteger(value(), 1, kFullRange);
        else if (arg == "--click-reps")
            options.clickReps = static_cast<int>(ParseInteger(value(), 1, 1000));
        else if (arg == "--reps")
            options.reps = static_cast<int>(ParseInteger(value(), 1, 100000));
        else if (arg == "--qlineedit-reps")
            options.lineEditReps = static_cast<int>(ParseInteger(value(), 1, 100000));
        else if (arg == "--cold-sleep")
            options.coldSleep = ParseSeconds(value());
        else if (arg == "--no-cold")
            options.cold = false;
        else if (arg == "--no-click")
            options.click = false;
        else if (arg == "--no-peak")
            options.peak = false;
        else if (arg == "--no-rejected")
            options.rejected = false;
        else if (arg == "--no-actions")
            options.actions = false;
        else if (arg == "--timeout")
            options.timeout = ParseSeconds(value());
        else if (arg == "--memory-limit")
            options.memoryLimit = static_cast<std::uint64_t>(ParseInteger(value(), 64, 1L << 30)) * kMiB;
        else if (arg == "-h" || arg == "--help")
            Usage(0);
        else
            Usage(2);
    }
    return options;
}

} // namespace editbench
