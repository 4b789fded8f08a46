// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once

namespace lineedit {

// What all the program's edits share, started and stopped by the
// application: the accessibility adapter's factory, and on X11 or Wayland
// the selection owner (selection/SelectionService.h; on X11 an
// application-wide input filter and two threads). Edits built without them
// work with Qt's clipboard and are not seen by assistive technology.

// Starts them, once, after the Qt application is made and before the owners'
// threads may report failures (the failure sink is installed).
void StartEditServices();

// After the close, while the program serves a copy without windows and its
// event loop no longer runs: takes it off the accessibility bus, whose calls
// it would leave unanswered.
void LeaveAccessibilityAfterClose() noexcept;

// At exit: stops the selection owner.
void StopEditServices() noexcept;

} // namespace lineedit
