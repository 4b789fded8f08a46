// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The box a failure is shown in.

#include <string>

class QWidget;

namespace forms {

// A modal box over the whole program with the stop icon, `caption`, `text`
// and a single OK button, shown until the person presses OK (or Enter, or
// Escape). The text is shown as it is: never read as markup, whatever the
// person typed. The box has a fixed size, at least as wide as its caption
// needs in the title font, and no minimize or maximize button. `owner` may be
// null.
void ShowErrorBox(QWidget* owner, const std::string& caption, const std::string& text);

} // namespace forms
