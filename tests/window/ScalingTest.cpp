// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The main window built at one screen resolution, given by the test's
// environment (QT_FONT_DPI sets the offscreen screen's logical DPI; the
// expected value comes in EXPECTED_PPI). Each resolution runs in a process of
// its own, since the window reads the resolution once when it is built.

#include "support/WindowTest.h"

#include "forms/TextHeight.h"

#include <QScrollBar>

namespace {

struct Row {
    int Ppi{};
    int PixelSize{};
    int TextHeight{};
    QRect Label1, Label2, Label3, Edit1, Edit2, Button1, Edit3;
};

// Worked out by hand from the stored layout and DejaVu Sans: the font height
// -11 * ppi / 96 rounded (kept at -11 from 95 to 103 DPI), the text height h
// of "0" in it, every edge times h / 13 rounded, edits h + 8 high and labels
// fitted to their captions.
const Row kRows[] = {
    {96,
     11,
     13,
     {8, 8, 63, 13},
     {8, 40, 63, 13},
     {8, 120, 63, 13},
     {72, 8, 121, 21},
     {72, 40, 121, 21},
     {64, 80, 75, 25},
     {8, 136, 185, 21}},
    {103,
     11,
     13,
     {8, 8, 63, 13},
     {8, 40, 63, 13},
     {8, 120, 63, 13},
     {72, 8, 121, 21},
     {72, 40, 121, 21},
     {64, 80, 75, 25},
     {8, 136, 185, 21}},
    {104,
     12,
     14,
     {9, 9, 69, 14},
     {9, 43, 69, 14},
     {9, 129, 69, 14},
     {78, 9, 130, 22},
     {78, 43, 130, 22},
     {69, 86, 81, 27},
     {9, 146, 199, 22}},
    {120,
     14,
     17,
     {10, 10, 80, 17},
     {10, 52, 80, 17},
     {10, 157, 80, 17},
     {94, 10, 158, 25},
     {94, 52, 158, 25},
     {84, 105, 98, 32},
     {10, 178, 242, 25}},
    {144,
     17,
     20,
     {12, 12, 97, 20},
     {12, 62, 98, 20},
     {12, 185, 97, 20},
     {111, 12, 186, 28},
     {111, 62, 186, 28},
     {98, 123, 116, 39},
     {12, 209, 285, 28}},
};

} // namespace

class ScalingTest : public QObject {
    Q_OBJECT

private slots:
    void screenHasTheRequestedResolution();
    void layoutIsScaled_data();
    void layoutIsScaled();
    void windowItselfIsNotScaled();

private:
    static const Row* Expected();
};

const Row* ScalingTest::Expected()
{
    const int ppi = qEnvironmentVariableIntValue("EXPECTED_PPI");
    for (const Row& row : kRows)
        if (row.Ppi == ppi)
            return &row;
    return nullptr;
}

void ScalingTest::screenHasTheRequestedResolution()
{
    QVERIFY2(Expected() != nullptr, "EXPECTED_PPI names no row of the table");
    QCOMPARE(TForm::ScreenPixelsPerInch(), Expected()->Ppi);
}

void ScalingTest::layoutIsScaled_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    const Row* row = Expected();
    if (row == nullptr)
        QSKIP("no expected resolution");
    QTest::newRow("Label1") << "Label1" << row->Label1;
    QTest::newRow("Label2") << "Label2" << row->Label2;
    QTest::newRow("Label3") << "Label3" << row->Label3;
    QTest::newRow("Edit1") << "Edit1" << row->Edit1;
    QTest::newRow("Edit2") << "Edit2" << row->Edit2;
    QTest::newRow("Button1") << "Button1" << row->Button1;
    QTest::newRow("Edit3") << "Edit3" << row->Edit3;
}

void ScalingTest::layoutIsScaled()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    const auto form = test_support::ShowForm1();
    auto* control = form->ClientArea()->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->font().family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(control->font().pixelSize(), Expected()->PixelSize);
    QCOMPARE(forms::TextHeightOf(control->font()), Expected()->TextHeight);
    QCOMPARE(control->geometry(), geometry);
}

void ScalingTest::windowItselfIsNotScaled()
{
    const auto form = test_support::ShowForm1();
    QCOMPARE(form->size(), QSize(201, 169));
    QCOMPARE(form->frameGeometry().topLeft(), QPoint(192, 125));
    // Scaled controls that no longer fit bring up the scroll bars.
    const bool fits = Expected() != nullptr && Expected()->TextHeight == 13;
    QTRY_COMPARE(form->horizontalScrollBar()->isVisible(), !fits);
    QTRY_COMPARE(form->verticalScrollBar()->isVisible(), !fits);
}

MULTIPLES_WINDOW_TEST_MAIN(ScalingTest)
#include "ScalingTest.moc"
