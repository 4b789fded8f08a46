// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "lineedit/EditMenuTexts.h"

#include <QStringList>

namespace lineedit {

namespace {

// Chooses the menu captions by language. Each set is built on its first use and then lives until
// the program ends, so callers may keep the reference.
const EditMenuTexts& English()
{
    // The captions are matched to the struct's fields by position, so both lists must keep the
    // same order.
    static const EditMenuTexts texts{
        QStringLiteral("&Undo"),  QStringLiteral("&Redo"),  QStringLiteral("Cu&t"),       QStringLiteral("&Copy"),
        QStringLiteral("&Paste"), QStringLiteral("Delete"), QStringLiteral("Select All"),
    };
    return texts;
}

const EditMenuTexts& Russian()
{
    static const EditMenuTexts texts{
        QString::fromUtf8("&Отменить"),     QString::fromUtf8("&Повторить"), QString::fromUtf8("Вы&резать"),
        QString::fromUtf8("&Копировать"),   QString::fromUtf8("Вст&авить"),  QString::fromUtf8("&Удалить"),
        QString::fromUtf8("Выделить &всё"),
    };
    return texts;
}

} // namespace

const EditMenuTexts& MenuTextsFor(const QLocale& locale)
{
    // uiLanguages() lists the languages in the user's order of preference,
    // as BCP 47 names ("ru-RU", "en").
    for (const QString& language : locale.uiLanguages()) {
        // Only the part before the first hyphen counts: "ru-RU" gives "ru".
        const QString primary = language.section(QLatin1Char('-'), 0, 0).toLower();
        if (primary == QLatin1String("ru"))
            return Russian();
        // English is tested inside the loop too, so that a user who prefers "en" before "ru" does
        // not get Russian.
        if (primary == QLatin1String("en"))
            return English();
    }
    return English();
}

} // namespace lineedit
