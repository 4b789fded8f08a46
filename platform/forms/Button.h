// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// A push button on a form.

#include "runtime/Object.h"

#include <QPushButton>

// A mouse click, or Space or Enter while it has the focus, raises OnClick. It
// is drawn as the default button exactly while it has the focus. A failure
// leaving OnClick goes to the failure display (Dispatch). While a modal box
// of another window is up, clicks raise nothing.
class TButton final : public QPushButton, public TObject {
    Q_OBJECT

public:
    explicit TButton(QWidget* parent);

    TNotifyEvent OnClick;
};
