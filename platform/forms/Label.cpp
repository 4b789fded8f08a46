// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "forms/Label.h"

#include "forms/TextHeight.h"

#include <QFontMetrics>

#include <algorithm>

// Shows its caption as literal text on one line, with no margin or indent, so the text size
// FitToText measures can serve as the whole widget's size.
TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(0);
    setIndent(0);
    setFocusPolicy(Qt::NoFocus);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
}

// Call it after the font is set, as TForm::ApplyLayout does; it replaces the scaled width and
// height.
void TLabel::FitToText()
{
    const QSize size = QFontMetrics(font()).size(Qt::TextSingleLine, text());
    resize(size.width(), std::max(size.height(), forms::TextHeightOf(font())));
}
