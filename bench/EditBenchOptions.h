// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The command line of multiples-edit-bench.

#pragma once

#include "EditBenchHarness.h"

#include <cstdint>
#include <string>
#include <vector>

namespace editbench {

struct Options {
    std::vector<std::uint64_t> sizes{10, 1000, 100000, 1000000, 10000000, 100000000, 1000000000, 1900000000};
    std::vector<std::uint64_t> lineEditSizes{1000000, 10000000};
    std::vector<std::string> texts{"answer", "generated", "cyrillic", "emoji", "token", "invalid", "cut"};
    bool lineEdit = true;
    bool click = true;
    bool cold = true;
    bool peak = true;
    bool actions = true;
    bool rejected = true;
    double coldSleep = 6.0;
    int reps = 5;
    int lineEditReps = 3; // a plain QLineEdit takes seconds an action at 10^7
    int clickReps = 3;
    std::int64_t upper = kFullRange;
    double timeout = 150.0;
    std::uint64_t memoryLimit = 0; // bytes; 0: 80 % of MemAvailable at the start
};

// The options of the command line; prints the usage and exits on --help or a
// wrong one.
Options ParseOptions(int argc, char** argv);

} // namespace editbench
