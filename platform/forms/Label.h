// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// A static text on a form.

#include "runtime/Object.h"

#include <QLabel>

// It sizes itself to its caption in its font, stays on one line, is
// left-aligned, never takes the focus and paints its background in the
// window's colour.
class TLabel final : public QLabel, public TObject {
    Q_OBJECT

public:
    explicit TLabel(QWidget* parent);

    // Resizes the label to its caption in its current font; the top-left
    // corner stays where it is.
    void FitToText();
};
