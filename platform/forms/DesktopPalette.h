// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The desktop's look (its colour scheme and contrast setting) and the palette
// the program's windows take for it where Qt's platform theme gives none.

#include <QPalette>

#include <cstdint>
#include <optional>

class QVariant;

namespace forms {

// The desktop's colour scheme, as the settings portal's "color-scheme" says
// it: 0 no preference, 1 dark, 2 light.
enum class ColorScheme : std::uint8_t { NoPreference, Dark, Light };

struct DesktopLook {
    ColorScheme Scheme = ColorScheme::NoPreference;
    bool HighContrast = false; // the portal's "contrast": 1 high, 0 none
    bool operator==(const DesktopLook&) const = default;
};

// The palette for `look`. With no preference or a light scheme and normal
// contrast it is `standard` itself (Qt's palette as the program started):
// the window looks as it does without a desktop that says anything. Dark
// and high contrast are palettes of the program's own, in every colour
// group, with readable disabled, selected and focus colours; high contrast
// without a scheme is light.
QPalette PaletteFor(DesktopLook look, const QPalette& standard);

// A setting's value as the portal sends it: an unsigned 32-bit number, or a
// variant that holds one. Anything else (another type, a string, a nested
// variant deeper than one) is no value; a number the setting does not know
// reads as no preference, as the portal's clients read it.
std::optional<ColorScheme> ColorSchemeFromSetting(const QVariant& value);
std::optional<bool> HighContrastFromSetting(const QVariant& value);

} // namespace forms
