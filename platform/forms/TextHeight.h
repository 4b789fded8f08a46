// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The measure stored layouts are made for.

class QFont;

namespace forms {

// Height of the text "0" in `font`, in pixels.
int TextHeightOf(const QFont& font);

} // namespace forms
