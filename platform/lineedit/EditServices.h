// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once

namespace lineedit {

// What all the program's edits share, started and stopped by the
// application: the accessibility adapter's factory, and on X11 or Wayland
// the selection owner (on X11 an application-wide input filter and two
// threads). Edits built without them work with Qt's clipboard and are not
// seen by assistive technology.

// Starts them, once, after the Qt application is made and before the owners'
// threads may report failures (the failure sink is installed).
void StartEditServices();

// Whether the program offers the clipboard's content now.
bool EditsOfferClipboard();

// Whether anything keeps the program after its windows are gone: it offers
// the clipboard, or a read of a selection runs.
bool EditsServe();

// After the close, the windows gone: hands the clipboard to a clipboard
// manager where one runs (X11), and serves the selections until nothing
// keeps the program any more (EditsServe), or the display is gone.
void ServeEditsAfterClose() noexcept;

// At exit: stops the selection owners.
void StopEditServices() noexcept;

} // namespace lineedit
