// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The window program's command line, read before anything opens a display:
// its own options --help and --version, and the options Qt reads for itself
// (-platform NAME, -display NAME, -style NAME, ...), which are left to Qt.

#include <string>

struct CommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action What = Action::Run;
    // For UsageError: what was wrong, to be shown before the usage.
    std::string Problem;
};

CommandLine ReadCommandLine(int argc, const char* const* argv);

// The usage text, for --help on standard output and after a usage error on
// standard error.
extern const char* const kUsage;
