// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Qt's own translations for the language LANG names (the test runs once per
// LANG its registration sets): Qt's stock texts follow it, the error box's
// caption and message do not.
#include "forms/QtTranslations.h"
#include "forms/ErrorBox.h"
#include "support/QtInput.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QLibraryInfo>
#include <QLocale>

using namespace test_support;

class QtTranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void stockTextsFollowTheLanguage();
};

void QtTranslationsTest::stockTextsFollowTheLanguage()
{
    const QString lang = qEnvironmentVariable("LANG");
    const bool russian = lang.startsWith(QLatin1String("ru"));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (russian && !QDir(folder).exists(QStringLiteral("qtbase_ru.qm")))
        QSKIP("Qt's Russian translation is not installed (qt6-translations-l10n)");

    // Before: Qt's English; after: the user's language.
    NextBox before;
    forms::ShowErrorBox(nullptr, "Multiples", "'' is not a valid integer value.");
    QVERIFY(before.Seen);
    QCOMPARE(before.Buttons, QStringList{"OK"});

    // English needs none (Qt's English file is empty); a language Qt has no
    // translation for leaves it as it is.
    const bool installed = forms::InstallQtTranslations();
    if (russian)
        QVERIFY(installed);
    NextBox after;
    forms::ShowErrorBox(nullptr, "Multiples", "'' is not a valid integer value.");
    QVERIFY(after.Seen);
    // The box's button as Qt's translation has it: Qt's Russian for "OK" is
    // "OK" too. Another stock button shows the language: "Отмена".
    QCOMPARE(after.Buttons, QStringList{QCoreApplication::translate("QPlatformTheme", "OK")});
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(),
             russian ? QString::fromUtf8("Отмена") : QStringLiteral("Cancel"));
    // The program's own texts stay.
    QCOMPARE(after.Title, QStringLiteral("Multiples"));
    QCOMPARE(after.Text, QStringLiteral("'' is not a valid integer value."));

    // A folder without translations leaves Qt's texts as they are.
    QVERIFY(!forms::InstallQtTranslations(QDir::tempPath() + QStringLiteral("/no-such-translations")));
}

QTEST_MAIN(QtTranslationsTest)
#include "QtTranslationsTest.moc"
