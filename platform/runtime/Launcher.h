// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once

namespace runtime {

// The launcher: the process whoever started the program waits for. It ends
// when the window closes, with the window's exit status, while the process
// that showed the window may stay on without it (to go on serving the
// clipboard). Plain POSIX, no window library.
//
// StartLauncher forks before any thread runs. The parent becomes the
// launcher and never returns: it forwards SIGTERM, SIGINT and SIGHUP to the
// program, and ends with the status the program hands it (ReleaseLauncher),
// or, when the program ends without one, as the program ended (its exit
// code, or the signal that ended it). The child returns and is the program,
// in a process group of its own, so that a terminal's Ctrl+C reaches it once,
// through the launcher, not twice as a second signal would count.

// Forks the launcher off. Returns in the program's process; where no process
// can be made, it returns too and there is no launcher (ReleaseLauncher then
// does nothing, and the program ends as it always did).
void StartLauncher() noexcept;

// Whether StartLauncher made a launcher that has not been released yet.
bool HaveLauncher() noexcept;

// The launcher ends now with `code` (0 to 255); the program goes on
// detached: its standard input, output and error are /dev/null from now on,
// so that no pipe of whoever started it waits for it either. Once; later
// calls do nothing.
void ReleaseLauncher(int code) noexcept;

} // namespace runtime
