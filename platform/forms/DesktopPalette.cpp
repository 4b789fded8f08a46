// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "forms/DesktopPalette.h"

#include <QColor>
#include <QVariant>

#if MULTIPLES_HAVE_QT_DBUS
#include <QDBusVariant>
#endif

namespace forms {

namespace {

// The colours of one look, as RGB numbers. Text on its background is at
// least 7:1 in high contrast and 4.5:1 otherwise (WCAG relative luminance);
// disabled text at least 3:1 against the window and the fields.
struct LookColors {
    QRgb Window, WindowText;
    QRgb Base, AlternateBase, Text, Placeholder;
    QRgb Button, ButtonText;
    QRgb Highlight, HighlightedText;
    QRgb Light, Midlight, Mid, Dark, Shadow;
    QRgb Link, LinkVisited;
    QRgb DisabledText, DisabledHighlight, DisabledHighlightedText;
};

// Dark: light grey text on dark grey, the fields darker than the window so
// that they stand out, a light blue selection with black text: a style
// draws the focus frame a shade darker than the selection, and a blue dark
// enough for white text would make that frame hard to see on dark grey.
constexpr LookColors kDark{
    .Window = 0x353535,
    .WindowText = 0xeeeeec,
    .Base = 0x232323,
    .AlternateBase = 0x2c2c2c,
    .Text = 0xeeeeec,
    .Placeholder = 0x9a9a9a,
    .Button = 0x3c3c3c,
    .ButtonText = 0xeeeeec,
    .Highlight = 0x78aeed,
    .HighlightedText = 0x000000,
    .Light = 0x505050,
    .Midlight = 0x454545,
    .Mid = 0x2a2a2a,
    .Dark = 0x202020,
    .Shadow = 0x000000,
    .Link = 0x8ab4f8,
    .LinkVisited = 0xc58af9,
    .DisabledText = 0x939393,
    .DisabledHighlight = 0x505050,
    .DisabledHighlightedText = 0xd0d0d0,
};

// High contrast, light: black on white, a navy selection with white text.
constexpr LookColors kHighContrastLight{
    .Window = 0xffffff,
    .WindowText = 0x000000,
    .Base = 0xffffff,
    .AlternateBase = 0xf0f0f0,
    .Text = 0x000000,
    .Placeholder = 0x4a4a4a,
    .Button = 0xffffff,
    .ButtonText = 0x000000,
    .Highlight = 0x000080,
    .HighlightedText = 0xffffff,
    .Light = 0xffffff,
    .Midlight = 0xf0f0f0,
    .Mid = 0x6e6e6e,
    .Dark = 0x000000,
    .Shadow = 0x000000,
    .Link = 0x00008b,
    .LinkVisited = 0x551a8b,
    .DisabledText = 0x5a5a5a,
    .DisabledHighlight = 0x5a5a5a,
    .DisabledHighlightedText = 0xffffff,
};

// High contrast, dark: white on black, a cyan selection with black text.
// The faces of buttons (and so the main window, clBtnFace) are a dark grey,
// not black: a style draws frames a shade darker than the face, which on
// black would be no frame; the fields are black wells in it.
constexpr LookColors kHighContrastDark{
    .Window = 0x000000,
    .WindowText = 0xffffff,
    .Base = 0x000000,
    .AlternateBase = 0x1a1a1a,
    .Text = 0xffffff,
    .Placeholder = 0xc8c8c8,
    .Button = 0x2a2a2a,
    .ButtonText = 0xffffff,
    .Highlight = 0x1aebff,
    .HighlightedText = 0x000000,
    .Light = 0x808080,
    .Midlight = 0x5a5a5a,
    .Mid = 0x404040,
    .Dark = 0x1a1a1a,
    .Shadow = 0x000000,
    .Link = 0x8ab4f8,
    .LinkVisited = 0xd7aefb,
    .DisabledText = 0xa8a8a8,
    .DisabledHighlight = 0x808080,
    .DisabledHighlightedText = 0x000000,
};

QPalette PaletteOf(const LookColors& c)
{
    const auto color = [](QRgb rgb) { return QColor::fromRgb(rgb); };
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, color(c.Window));
        palette.setColor(group, QPalette::WindowText, color(disabled ? c.DisabledText : c.WindowText));
        palette.setColor(group, QPalette::Base, color(disabled ? c.Window : c.Base));
        palette.setColor(group, QPalette::AlternateBase, color(c.AlternateBase));
        palette.setColor(group, QPalette::Text, color(disabled ? c.DisabledText : c.Text));
        palette.setColor(group, QPalette::PlaceholderText, color(disabled ? c.DisabledText : c.Placeholder));
        palette.setColor(group, QPalette::Button, color(c.Button));
        palette.setColor(group, QPalette::ButtonText, color(disabled ? c.DisabledText : c.ButtonText));
        palette.setColor(group, QPalette::BrightText, color(c.WindowText));
        palette.setColor(group, QPalette::Highlight, color(disabled ? c.DisabledHighlight : c.Highlight));
        palette.setColor(group, QPalette::HighlightedText,
                         color(disabled ? c.DisabledHighlightedText : c.HighlightedText));
        // Disabled text is drawn etched in some styles, a copy in the light
        // colour one pixel off: on a dark menu that copy would stand out,
        // so it is drawn in the fields' colour, which a menu is painted in.
        palette.setColor(group, QPalette::Light, color(disabled ? c.Base : c.Light));
        palette.setColor(group, QPalette::Midlight, color(c.Midlight));
        palette.setColor(group, QPalette::Mid, color(c.Mid));
        palette.setColor(group, QPalette::Dark, color(c.Dark));
        palette.setColor(group, QPalette::Shadow, color(c.Shadow));
        palette.setColor(group, QPalette::Link, color(c.Link));
        palette.setColor(group, QPalette::LinkVisited, color(c.LinkVisited));
        palette.setColor(group, QPalette::ToolTipBase, color(c.Base));
        palette.setColor(group, QPalette::ToolTipText, color(c.Text));
    }
    return palette;
}

// The number a setting holds: a 32-bit unsigned value, directly or in one
// variant around it.
std::optional<std::uint32_t> SettingNumber(const QVariant& value)
{
#if MULTIPLES_HAVE_QT_DBUS
    if (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        const QVariant inner = value.value<QDBusVariant>().variant();
        if (inner.metaType() == QMetaType::fromType<uint>())
            return inner.value<uint>();
        return std::nullopt;
    }
#endif
    if (value.metaType() == QMetaType::fromType<uint>())
        return value.value<uint>();
    return std::nullopt;
}

} // namespace

QPalette PaletteFor(DesktopLook look, const QPalette& standard)
{
    if (look.HighContrast)
        return PaletteOf(look.Scheme == ColorScheme::Dark ? kHighContrastDark : kHighContrastLight);
    if (look.Scheme == ColorScheme::Dark)
        return PaletteOf(kDark);
    return standard;
}

std::optional<ColorScheme> ColorSchemeFromSetting(const QVariant& value)
{
    const std::optional<std::uint32_t> number = SettingNumber(value);
    if (!number)
        return std::nullopt;
    switch (*number) {
    case 1:
        return ColorScheme::Dark;
    case 2:
        return ColorScheme::Light;
    default:
        return ColorScheme::NoPreference;
    }
}

std::optional<bool> HighContrastFromSetting(const QVariant& value)
{
    const std::optional<std::uint32_t> number = SettingNumber(value);
    if (!number)
        return std::nullopt;
    return *number == 1;
}

} // namespace forms
