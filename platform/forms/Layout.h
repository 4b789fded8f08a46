// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Stored window layouts: the description of a window and its controls that a
// form is built from. Positions and sizes are in pixels at the layout's own
// PixelsPerInch; a layout is plain constant data.

#include <cstdint>
#include <span>

namespace forms {

// System colours a layout refers to; the window layer maps them to the
// palette of the running desktop.
enum class TColor : std::uint8_t {
    clBtnFace,    // face of buttons and dialogs: the window's background
    clWindowText, // text on a window's background
};

// Character sets a font may ask for. Texts are UTF-8 throughout, so the
// default set is the only one there is.
enum class TFontCharset : std::uint8_t {
    DEFAULT_CHARSET,
};

struct StoredFont {
    // Stored because the layout stores it; never read: the default set is
    // the only one (above), so the form has nothing to choose from it.
    TFontCharset Charset;
    TColor Color;
    int Height;       // negative: the character height in pixels
    const char* Name; // no style: the font is neither bold, italic nor underlined
};

enum class ControlKind : std::uint8_t { Label, Edit, Button };

inline constexpr int kNoTabOrder = -1;

struct StoredControl {
    const char* Name;
    ControlKind Kind;
    int Left, Top, Width, Height; // relative to the window's client area
    const char* Text;             // caption of a label or button, text of an edit (UTF-8)
    int TabOrder;                 // kNoTabOrder for controls that never take the focus
    const char* OnClick;          // name of the form's handler, or nullptr
};

struct StoredForm {
    int Left, Top;     // screen position of the outer window, frame included
    int Width, Height; // outer size, frame and title bar included
    const char* Caption;
    TColor Color;
    StoredFont Font;
    int PixelsPerInch; // resolution the positions and sizes were made at
    int TextHeight;    // height of the text "0" in the form's font at that resolution
    // Stored because the layout stores it; never read. It chooses when the
    // window's own creation and destruction handlers run, and a stored form
    // binds no such handler, so either value builds the same window.
    bool OldCreateOrder;
    std::span<const StoredControl> Controls; // in the order they are created
};

// The frame a stored outer size includes: a sizeable window's border and
// title bar at 96 pixels per inch. On X11 the window manager draws the frame,
// so the window asks for the client area that remains.
struct StoredFrame {
    int Left, Top, Right, Bottom;
};
inline constexpr StoredFrame kStoredFrame{8, 31, 8, 8};

// a * b / c rounded to the nearest integer, halves away from zero, without
// intermediate overflow; c must not be 0. Layout scaling uses this rule.
constexpr int MulDiv(int a, int b, int c) noexcept
{
    const std::int64_t n = std::int64_t{a} * b;
    std::int64_t q = n / c;
    const std::int64_t r = n % c;
    const std::int64_t absR = r < 0 ? -r : r;
    const std::int64_t absC = c < 0 ? -std::int64_t{c} : std::int64_t{c};
    if (2 * absR >= absC)
        q += ((n < 0) != (c < 0)) ? -1 : 1;
    return static_cast<int>(q);
}

} // namespace forms
