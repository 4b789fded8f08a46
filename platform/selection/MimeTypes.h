// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The names under which the edits offer and take text: MIME types (Qt's
// clipboard, Wayland) and the same names as X11 targets.

namespace selection {

// UTF-8 text, named as such.
inline constexpr char kUtf8TextType[] = "text/plain;charset=utf-8";
// Plain text: programs that ask for it get UTF-8 too.
inline constexpr char kPlainTextType[] = "text/plain";

} // namespace selection
