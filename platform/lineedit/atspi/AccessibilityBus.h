// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once

namespace lineedit {

// The program's connection to the accessibility bus.

// Has Qt's connection to the accessibility bus take every message the bus
// passes on, and the edits answer their text interfaces there themselves
// (AtspiText.h), as soon as accessibility is on. Once per program; later
// calls do nothing. Without QtDBus and libdbus at build time, does nothing.
void KeepAccessibilityBusOpen();

// Takes the program off the accessibility bus, as its exit would: for a
// process that has no window left and whose main thread no longer answers
// calls, so that a screen reader asking it does not wait for a timeout.
// Without a connection, does nothing.
void LeaveAccessibilityBus() noexcept;

} // namespace lineedit
