// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// multiples-edit-bench: how quickly the window's result field answers, driven
// headless through the real widgets. It prints figures and never judges them.
//
//  - Click to answer painted: a mouse click on Button1 of a shown Form1 with
//    the bounds 1 and b (default 536870911, the whole range), timed until
//    Edit3's repaint() has returned, i.e. until its paint event has run.
//    Warm: clicks straight after each other. Cold: Edit3 emptied and the
//    search's sequence released, then some seconds idle (this VM hands freed
//    memory back to its host after about 2 s), then the click.
//  - Peak memory of one whole-range search through the window, in a fresh
//    process, against the memory the answer needs.
//  - Per-action latency in the result field at texts of the answer's kind
//    ("3; 6; 9; ...", cut to the size; stored, or generated as the search
//    leaves it) and at texts of one long token of Cyrillic, of emoji, of
//    ASCII letters, of bytes that are no UTF-8, and of the answer's kind
//    after a first character cut between two pieces: End, Home, Left, Right,
//    Shift+End, typing a character at the end, Ctrl+A, Ctrl+Right and
//    Ctrl+Left, a caret move with the calls a screen reader makes on it, and
//    a bare repaint, each timed from the key event sent to the focused edit
//    until a synchronous repaint has returned. The same for a plain
//    QLineEdit at a few sizes, side by side.
//
// Every measurement runs in a child process of its own (this program started
// again with an internal flag): each starts on fresh memory, a peak belongs to
// its one measurement, and one that hangs or runs out of memory is stopped
// after a timeout and reported while the others go on. Children write their
// results as lines "R key values..." on standard output.

//
// The harness is in EditBenchHarness, the options in EditBenchOptions, the
// click, peak and rejected-bound measurements in EditBenchSearch, and the
// per-action ones in EditBenchActions.

#include "EditBenchActions.h"
#include "EditBenchHarness.h"
#include "EditBenchOptions.h"
#include "EditBenchSearch.h"

#include "forms/Application.h"
#include "search/MultiplesText.h"

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>
#include <thread>

namespace {

using namespace editbench;

int RunChild(int argc, char** argv)
{
    // argv: program --child WHAT args...
    int qtArgc = 1;
    TApplication application(qtArgc, argv);
    const std::string what = argv[2];
    try {
        if (what == "click" && argc == 7)
            return ChildClick(std::atoll(argv[3]), std::atoi(argv[4]), std::string(argv[5]) == "1", std::atof(argv[6]));
        if (what == "peak" && argc == 4)
            return ChildPeak(std::atoll(argv[3]));
        if (what == "rejected" && argc == 4)
            return ChildRejected(std::atoll(argv[3]));
        if (what == "actions" && argc == 6)
            return ChildActions(argv[3], std::strtoull(argv[4], nullptr, 10), std::atoi(argv[5]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "multiples-edit-bench: %s failed: %s\n", what.c_str(), e.what());
        return 1;
    }
    std::fprintf(stderr, "multiples-edit-bench: wrong child arguments\n");
    return 2;
}

void PrintHeader(const Options& options)
{
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S %Z", std::localtime(&now));
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("multiples-edit-bench   %s   load average %.2f %.2f %.2f   %u CPUs\n", date, load[0], load[1], load[2],
                std::thread::hardware_concurrency());
    std::printf(
        "Qt %s, QT_QPA_PLATFORM=%s, QT_FONT_DPI=%s; MemAvailable %s, a measurement is stopped above %s"
        " or after %.0f s\n",
        qVersion(), std::getenv("QT_QPA_PLATFORM"), std::getenv("QT_FONT_DPI"), Mib(MemAvailable().value_or(0)).c_str(),
        Mib(options.memoryLimit).c_str(), options.timeout);
    std::printf(
        "upper bound b = %lld (answer %llu bytes); repetitions: %d clicks warm and cold, %d per action"
        " in Edit3, %d in the QLineEdit\n\n",
        static_cast<long long>(options.upper),
        static_cast<unsigned long long>(search::MultiplesOfThreeTextLength(1, options.upper)), options.clickReps,
        options.reps, options.lineEditReps);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[])
{
    // Headless unless told otherwise, at the stored layout's 96 DPI.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_FONT_DPI", "96", 0);

    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return RunChild(argc, argv);

    Options options = ParseOptions(argc, argv);
    if (options.memoryLimit == 0)
        options.memoryLimit = MemAvailable().value_or(std::uint64_t{8} << 30) / 5 * 4;
    PrintHeader(options);
    if (options.click)
        RunClick(options);
    if (options.peak)
        RunPeak(options);
    if (options.rejected)
        RunRejected(options);
    if (options.actions)
        RunActions(options);
    return 0;
}
