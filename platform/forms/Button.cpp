// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "forms/Button.h"

#include "forms/Dispatch.h"

#include <QApplication>

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // An auto-default button becomes the default button while it has the
    // focus and stops being it when it loses the focus; it also makes Enter
    // click it then. It is never the default button otherwise.
    setAutoDefault(true);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        // A window that a modal box blocks takes no input from the window
        // system; a click that comes another way (a screen reader's press,
        // click() from code) runs nothing either, so that a second search
        // and a second box cannot start while a box is up.
        if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != window())
            return;
        if (OnClick)
            forms::Dispatch([this] { OnClick(this); });
    });
}
