// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// SIGTERM, SIGINT and SIGHUP end the program as closing its main window does.

#include <functional>

namespace forms {

// From now on the first of those signals has `end` called on the thread that
// called this, from its event loop (the signal handler only writes to a pipe
// the loop watches). A second one, or one after EndingStarted, ends the
// process at once, as the signal's default does. Once per program; later
// calls only replace `end`.
void InstallEndSignals(std::function<void()> end);

// The program has started to end (its main window was closed): a signal from
// now on ends it at once.
void EndingStarted() noexcept;

} // namespace forms
