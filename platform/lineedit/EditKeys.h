// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The keys a one-line edit acts on: Qt's standard keys of the platform, the
// Backspace key, and keys that type text.

#include "text/EditActions.h"

#include <QKeyEvent>

#include <optional>

namespace lineedit {

// The action `event` asks for, or nothing for a key the edit has no use for
// (Enter, Escape, function keys, ...). The standard keys are tried in a fixed
// order, so that a key bound to two of them does the first.
std::optional<text::KeyAction> KeyActionOf(const QKeyEvent& event);

} // namespace lineedit
