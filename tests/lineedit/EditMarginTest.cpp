// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The line edit's margin between its frame and its text, measured on the
// painted pixels next to a stock QLineEdit of the same font and size, with
// Qt's scaling off as in the program: at 96 DPI the same margin; at other
// resolutions the stock one scaled as Qt's scaling would scale it (the
// program scales for the resolution itself); and the same distance from the
// caret to the first character.

#include "lineedit/Edit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The first column, from the left edge, holding a pixel much darker than the
// edit's background in the rows of the text; -1 when there is none.
int FirstInk(const QImage& image, int fromX)
{
    const QRgb background = image.pixel(image.width() / 2, image.height() / 2 - 1);
    const int top = image.height() / 4;
    const int bottom = image.height() - image.height() / 4;
    for (int x = fromX; x < image.width() - 3; ++x)
        for (int y = top; y < bottom; ++y)
            if (qGray(background) - qGray(image.pixel(x, y)) > 96)
                return x;
    return -1;
}

// The first column inside the frame: after the left edge's darker frame line.
int InsideFrame(const QImage& image)
{
    const int y = image.height() / 2;
    const QRgb background = image.pixel(image.width() / 2, y);
    int x = 0;
    while (x < image.width() / 2 && image.pixel(x, y) != background)
        ++x;
    return x;
}

struct Painted {
    int Frame = -1; // first column inside the frame
    int Text = -1;  // first column of the text
    int Caret = -1; // the caret's column at position 0 (focused, no text)
};

template <class Edit>
Painted Measure(Edit* edit, const std::function<void(Edit*, const QString&)>& setText)
{
    Painted painted;
    setText(edit, QStringLiteral("3"));
    edit->clearFocus();
    const QImage unfocused = edit->grab().toImage();
    painted.Frame = InsideFrame(unfocused);
    painted.Text = FirstInk(unfocused, painted.Frame);
    setText(edit, QString());
    edit->setFocus(Qt::OtherFocusReason);
    if (!QTest::qWaitFor([edit] { return edit->hasFocus(); }))
        qWarning("the edit took no focus");
    // The caret blinks: the darkest of a few grabs shows it.
    for (int i = 0; i < 20 && painted.Caret < 0; ++i) {
        painted.Caret = FirstInk(edit->grab().toImage(), painted.Frame);
        QTest::qWait(60);
    }
    return painted;
}

} // namespace

class EditMarginTest : public QObject {
    Q_OBJECT

private slots:
    void marginsAsAStockLineEdit();
};

void EditMarginTest::marginsAsAStockLineEdit()
{
    // The font as the main window scales it for the screen's resolution.
    const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(qRound(11.0 * dpi / 96));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* stock = new QLineEdit(&window);
    auto* ours = new TEdit(&window);
    for (QWidget* edit : {static_cast<QWidget*>(stock), static_cast<QWidget*>(ours)}) {
        edit->setFont(font);
        edit->setFixedSize(qRound(185.0 * dpi / 96), QFontMetrics(font).height() + qRound(8.0 * dpi / 96));
        layout->addWidget(edit);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const Painted expected =
        Measure<QLineEdit>(stock, [](QLineEdit* edit, const QString& text) { edit->setText(text); });
    const Painted painted = Measure<TEdit>(
        ours, [](TEdit* edit, const QString& text) { edit->SetContent(text::EditText(text.toStdString())); });
    qInfo("at %d DPI: stock frame %d text %d caret %d, TEdit frame %d text %d caret %d", dpi, expected.Frame,
          expected.Text, expected.Caret, painted.Frame, painted.Text, painted.Caret);
    QVERIFY(expected.Text > 0 && expected.Caret > 0);
    QCOMPARE(painted.Frame, expected.Frame);
    const int stockMargin = expected.Caret - expected.Frame;
    QCOMPARE(painted.Caret - painted.Frame, std::max(stockMargin, (stockMargin * dpi + 48) / 96));
    QCOMPARE(painted.Text - painted.Caret, expected.Text - expected.Caret);
}

int main(int argc, char* argv[])
{
    // As in the program: windows scale for the resolution themselves.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication application(argc, argv);
    EditMarginTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "EditMarginTest.moc"
