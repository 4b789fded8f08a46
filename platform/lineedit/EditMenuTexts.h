// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The captions of the edit's context menu, in the user's language.

#include <QLocale>
#include <QString>

namespace lineedit {

struct EditMenuTexts {
    QString Undo;
    QString Redo;
    QString Cut;
    QString Copy;
    QString Paste;
    QString Delete;
    QString SelectAll;
};

// The captions for the first of `locale`'s interface languages the edit
// has them in (Russian or English), else English. The default locale is
// the one the environment names (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
const EditMenuTexts& MenuTextsFor(const QLocale& locale = QLocale());

} // namespace lineedit
