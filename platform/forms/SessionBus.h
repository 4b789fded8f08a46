// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The D-Bus session the program takes part in, and the accessibility bus.
//
// Without a session bus (no DBUS_SESSION_BUS_ADDRESS, nothing at
// $XDG_RUNTIME_DIR/bus), libdbus would start one for the program on the X
// display ("autolaunch"), and that daemon would stay after the program has
// ended. The program needs no session of its own (outside one there is no
// settings portal to ask for the desktop's colours either), so it goes
// without: the session bus is then named as where the session would have
// it, which is no bus, and nothing is started. Assistive technology is still reached
// where the desktop publishes its accessibility bus on the X display (the
// root window's AT_SPI_BUS), as at-spi-bus-launcher does.

#include <cstddef>

namespace forms {

// Before the Qt application is created: names the absent session bus so that
// no connection to it starts one. Says whether it did.
bool AvoidSessionBusAutolaunch();

// After the Qt application is created, before anything asks for
// accessibility, and only when AvoidSessionBusAutolaunch did its work: on
// X11, takes the accessibility bus the display publishes, unless
// AT_SPI_BUS_ADDRESS names one. Says whether it found one.
bool UsePublishedAccessibilityBus();

// The check of a published address, which any client of the display may
// have written: printable ASCII without blanks, at most 4096 bytes, with a
// transport before a colon. Exposed for its tests.
bool IsBusAddress(const char* data, std::size_t length);

} // namespace forms
