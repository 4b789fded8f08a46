// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The accessible Value of the edit: the whole text up to 1024 bytes, and
// nothing beyond (assistive technology reads longer texts by ranges; a
// Value of the 1.93 GB answer would be copied whole into every reply).

#include "lineedit/Edit.h"
#include "lineedit/EditServices.h"

#include <QAccessible>
#include <QApplication>
#include <QtTest>

#include <memory>
#include <string>

class EditAccessibleValueTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { lineedit::StartEditServices(); }
    void valueUpToTheCap_data();
    void valueUpToTheCap();
};

namespace {

std::string Repeat(const std::string& piece, std::size_t times)
{
    std::string out;
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

} // namespace

void EditAccessibleValueTest::valueUpToTheCap_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("whole");
    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("1024 bytes") << QByteArray::fromStdString(Repeat("3; ", 341) + "9") << true;
    QTest::newRow("1025 bytes") << QByteArray::fromStdString(Repeat("3; ", 341) + "99") << false;
    // Bytes are counted, not characters: 512 two-byte letters fit, 513 not.
    QTest::newRow("1024 bytes of Cyrillic") << QByteArray::fromStdString(Repeat("\xD0\xB6", 512)) << true;
    QTest::newRow("1026 bytes of Cyrillic") << QByteArray::fromStdString(Repeat("\xD0\xB6", 513)) << false;
}

void EditAccessibleValueTest::valueUpToTheCap()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, whole);
    QWidget window;
    auto* edit = new TEdit(&window);
    edit->SetContent(text::EditText(text.toStdString()));
    window.show();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Value), whole ? QString::fromUtf8(text) : QString());
}

QTEST_MAIN(EditAccessibleValueTest)
#include "EditAccessibleValueTest.moc"
