// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The desktop's colours from its settings portal (org.freedesktop.portal.
// Settings on the session bus): its colour scheme and contrast setting,
// followed while the program runs, where Qt's platform theme gives Qt no
// palette of the desktop's (Qt 6.4 reads none on GNOME, for one).

#include <chrono>

class QObject;

namespace forms {

// After the Qt application is created, before its windows: when Qt's
// palette is its style's own, asks the portal for the desktop's look, waits
// at most `firstAnswer` for the answer so that the first window opens in
// it, and from then on applies what the portal answers or signals to the
// application's palette (PaletteFor, DesktopPalette.h). A slow portal's
// answer is taken when it comes; without a portal, or with a platform theme
// that gives its palette, nothing changes. What the portal sends is checked:
// a setting of another type is no setting. The follower lives as long as
// the Qt application, which owns it; deleting it stops the following.
// Returns it, or nullptr when it does not follow (no session bus, a theme's
// palette).
QObject* FollowDesktopColors(std::chrono::milliseconds firstAnswer);

} // namespace forms
