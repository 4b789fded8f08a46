// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The main window's error box, scrolling, its title and the orderly end.

#include "Form1Test.h"

#include "search/Search.h"

#include <QAccessible>
#include <QFileInfo>
#include <QScrollBar>

#include <map>
#include <new>
#include <stdexcept>

using namespace test_support;
using form1_test::U;

namespace {

// Keys for what a keyboard types directly; other letters arrive as a
// keyboard layout or input method would deliver them, as committed text.
void TypeInto(TEdit* edit, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(edit, c.toLatin1());
        } else {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &key);
        }
    }
}

// The main window as it would be if memory ran out while it is created: its
// controls exist, then the creation fails.
class TFailingForm1 final : public TForm1 {
    Q_OBJECT

public:
    TFailingForm1() { throw EOutOfMemory(); }
};

} // namespace

// ---- the error box --------------------------------------------------------

void Form1Test::errorBox_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty lower bound") << ""
                                       << "10"
                                       << "'' is not a valid integer value.";
    QTest::newRow("bad upper bound") << "1"
                                     << "1e3"
                                     << "'1e3' is not a valid integer value.";
    QTest::newRow("6 and 4") << "6"
                             << "4"
                             << "Range check error.";
    QTest::newRow("markup shown as typed") << "<b>x</b>"
                                           << "1"
                                           << "'<b>x</b>' is not a valid integer value.";
    QTest::newRow("Cyrillic shown as typed") << U("три") << "1" << U("'три' is not a valid integer value.");
}

void Form1Test::errorBox()
{
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(QString, message);
    form_->Edit3->SetContent(text::EditText("old answer"));
    TypeInto(form_->Edit1, lower);
    TypeInto(form_->Edit2, upper);

    NextBox box;
    QTest::mouseClick(form_->Button1, Qt::LeftButton);

    QVERIFY(box.Seen);
    QCOMPARE(box.Title, QString::fromStdString(Application->Title()));
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QCOMPARE(box.Buttons.size(), 1);
    QCOMPARE(box.Text, message);
    QCOMPARE(box.Format, Qt::PlainText); // what was typed is never read as markup
    QCOMPARE(form_->Edit3->Content().Bytes(), std::string());
    // Nothing typed is undone, the focus is back and the window goes on.
    QCOMPARE(form_->Edit1->text(), lower);
    QCOMPARE(form_->Edit2->text(), upper);
    QTRY_COMPARE(QApplication::focusWidget(), form_->Button1);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    form_->Edit1->SetContent(text::EditText("1"));
    form_->Edit2->SetContent(text::EditText("10"));
    Press(form_.get(), Qt::Key_Space);
    QCOMPARE(form_->Edit3->Content().Bytes(), std::string("3; 6; 9; "));
}

void Form1Test::windowIsBlockedWhileBoxIsUp()
{
    QTest::keyClicks(form_->Edit2, "12");
    form_->Edit2->setSelection(0, 1);
    form_->Edit2->setFocus(Qt::OtherFocusReason);
    int boxes = 0;
    bool closed = true;
    QString typed;
    NextBox box([&](QMessageBox*) {
        ++boxes;
        // A click on the button, keys typed at the window and the close box
        // all reach nothing while the box is up.
        NextBox second; // answers a second box, should one come
        QTest::mouseClick(form_->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          form_->Button1->mapTo(form_.get(), form_->Button1->rect().center()));
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        QTest::keyClick(form_->windowHandle(), 'z');
        closed = form_->close();
        typed = form_->Edit2->text();
    });
    form_->Button1->click();

    QVERIFY(box.Seen);
    QCOMPARE(boxes, 1);
    QVERIFY(!closed);
    QVERIFY(form_->isVisible());
    QCOMPARE(typed, U("12"));
    QTest::qWait(100);
    // Back where it was: Edit2 with its selection.
    QTRY_COMPARE(QApplication::focusWidget(), form_->Edit2);
    QCOMPARE(form_->Edit2->selectedText(), U("1"));
}

void Form1Test::failuresLeavingAnyHandlerAreShown_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    enum { Ours, BadAlloc, Standard, Other };
    // One row for each kind of failure; the "." rule itself is tested with
    // the run-time layer.
    QTest::newRow("ours") << int(Ours) << "Range check error"
                          << "Range check error.";
    QTest::newRow("memory") << int(BadAlloc) << ""
                            << "Out of memory.";
    QTest::newRow("standard") << int(Standard) << "bad thing"
                              << "bad thing.";
    QTest::newRow("anything else") << int(Other) << ""
                                   << "Unknown failure.";
}

void Form1Test::failuresLeavingAnyHandlerAreShown()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    const std::string text = message.toStdString();
    form_->Button1->OnClick = [kind, text](TObject*) {
        switch (kind) {
        case 0:
            throw Exception(text);
        case 1:
            throw std::bad_alloc();
        case 2:
            throw std::runtime_error(text);
        default:
            throw 42;
        }
    };
    NextBox box;
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QVERIFY(box.Seen);
    QCOMPARE(box.Text, shown);
    QVERIFY(form_->isVisible());
}

// ---- scrolling ------------------------------------------------------------

void Form1Test::scrollBars_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<bool>("vertical");
    QTest::newRow("stored size") << QSize(201, 169) << false << false;
    QTest::newRow("exactly the controls") << QSize(193, 157) << false << false;
    QTest::newRow("1 px too narrow") << QSize(192, 300) << true << false;
    QTest::newRow("wide enough, tall") << QSize(193, 300) << false << false;
    QTest::newRow("1 px too low") << QSize(300, 156) << false << true;
    QTest::newRow("low enough, wide") << QSize(300, 157) << false << false;
    QTest::newRow("small") << QSize(120, 90) << true << true;
    QTest::newRow("large") << QSize(640, 480) << false << false;
}

void Form1Test::scrollBars()
{
    QFETCH(QSize, client);
    QFETCH(bool, horizontal);
    QFETCH(bool, vertical);
    std::vector<QRect> before;
    for (QWidget* control : form_->ClientArea()->findChildren<QWidget*>())
        before.push_back(control->geometry());

    form_->resize(120, 90); // from elsewhere, so bars already shown must go
    form_->resize(client);
    QTRY_COMPARE(form_->size(), client);
    QTRY_COMPARE(form_->horizontalScrollBar()->isVisible(), horizontal);
    QTRY_COMPARE(form_->verticalScrollBar()->isVisible(), vertical);
    QCOMPARE(form_->horizontalScrollBar()->singleStep(), 8);
    QCOMPARE(form_->horizontalScrollBar()->pageStep(), 80);
    QCOMPARE(form_->verticalScrollBar()->singleStep(), 8);
    QCOMPARE(form_->verticalScrollBar()->pageStep(), 80);

    // The controls keep their place and size on the client area.
    std::vector<QRect> after;
    for (QWidget* control : form_->ClientArea()->findChildren<QWidget*>())
        after.push_back(control->geometry());
    QCOMPARE(after, before);
    QCOMPARE(form_->ClientArea()->pos(), QPoint(0, 0));
}

void Form1Test::scrollingMovesContentByItsSteps()
{
    form_->resize(100, 60);
    QTRY_VERIFY(form_->verticalScrollBar()->isVisible());
    QScrollBar* h = form_->horizontalScrollBar();
    QScrollBar* v = form_->verticalScrollBar();
    h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(form_->ClientArea()->pos(), QPoint(-8, 0));
    v->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(form_->ClientArea()->pos(), QPoint(-8, -80));
    // The far edge of the controls can be reached and no further.
    h->setValue(h->maximum());
    QCOMPARE(form_->Edit1->mapTo(form_.get(), QPoint(form_->Edit1->width(), 0)).x(), form_->viewport()->width());

    // Tabbing to a control out of sight scrolls it into view.
    h->setValue(0);
    v->setValue(0);
    form_->Edit1->setFocus(Qt::OtherFocusReason);
    Press(form_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form_->Edit3);
    const QRect seen(form_->Edit3->mapTo(form_->viewport(), QPoint(0, 0)), form_->Edit3->size());
    QVERIFY(form_->viewport()->rect().intersects(seen));
    QCOMPARE(seen.bottom() + 1, form_->viewport()->height());
}

// A control cut off at an edge of the view comes fully into view when Tab
// brings the focus to it; one wider or taller than the view shows its left
// or top edge.
void Form1Test::focusScrollsAControlFullyIntoView_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QPoint>("scrolled"); // the scroll bars' values before
    QTest::addColumn<QString>("from");    // Tab from here
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("fits");

    // Edit1 spans x 72..192, Button1 x 64..138, Edit3 x 8..192 and y 136..156.
    QTest::newRow("cut off at the right") << QSize(150, 300) << QPoint(0, 0) << "Edit3"
                                          << "Edit1" << true;
    QTest::newRow("cut off at the left") << QSize(100, 300) << QPoint(93, 0) << "Edit2"
                                         << "Button1" << true;
    QTest::newRow("out of sight at the right") << QSize(60, 300) << QPoint(0, 0) << "Edit3"
                                               << "Edit1" << false;
    QTest::newRow("cut off at the bottom") << QSize(300, 150) << QPoint(0, 0) << "Button1"
                                           << "Edit3" << true;
    QTest::newRow("above the view") << QSize(300, 100) << QPoint(0, 57) << "Edit3"
                                    << "Edit1" << true;
    QTest::newRow("wider than the view") << QSize(120, 300) << QPoint(0, 0) << "Button1"
                                         << "Edit3" << false;
}

void Form1Test::focusScrollsAControlFullyIntoView()
{
    QFETCH(QSize, client);
    QFETCH(QPoint, scrolled);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, fits);
    auto* start = form_->ClientArea()->findChild<QWidget*>(from);
    auto* target = form_->ClientArea()->findChild<QWidget*>(to);
    QVERIFY(start != nullptr && target != nullptr);
    form_->resize(client);
    QTRY_COMPARE(form_->size(), client);
    start->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), start);
    QScrollBar* h = form_->horizontalScrollBar();
    QScrollBar* v = form_->verticalScrollBar();
    h->setValue(scrolled.x());
    v->setValue(scrolled.y());
    const QRect view = form_->viewport()->rect();
    const auto seen = [&] { return QRect(target->mapTo(form_->viewport(), QPoint(0, 0)), target->size()); };
    QVERIFY2(!view.contains(seen()), "the control was in view already");

    Press(form_.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), target);
    const QRect now = seen();
    if (fits) {
        QVERIFY2(view.contains(now), qPrintable(QStringLiteral("seen at %1,%2 %3x%4 in a view of %5x%6")
                                                    .arg(now.x())
                                                    .arg(now.y())
                                                    .arg(now.width())
                                                    .arg(now.height())
                                                    .arg(view.width())
                                                    .arg(view.height())));
    } else {
        // As much as fits, from its left or top edge.
        QCOMPARE(now.left() >= 0 && now.left() < view.width(), true);
        QCOMPARE(now.top() >= 0 && now.bottom() < view.height(), true);
        if (now.width() > view.width())
            QCOMPARE(now.left(), 0);
    }
}

// ---- title and application ------------------------------------------------

void Form1Test::applicationIsNamedByTitle()
{
    const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QCOMPARE(QString::fromStdString(Application->Title()),
             QString::fromStdString(TApplication::TitleFromExecutable(executable.toStdString())));
    QCOMPARE(QCoreApplication::applicationName(), QString::fromStdString(Application->Title()));
    QCOMPARE(QString::fromStdString(Application->ModuleName()), executable);
}

// ---- start-up and end -----------------------------------------------------

void Form1Test::closingMainWindowEndsWithZeroAndReleasesRangeValues()
{
    form_.reset();
    bool searched = false;
    bool closeRefused = true;
    QTimer::singleShot(0, qApp, [&] {
        QVERIFY(Form1 != nullptr && Form1->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(Form1));
        QTest::keyClicks(Form1->Edit1, "1");
        QTest::keyClicks(Form1->Edit2, "10");
        QTest::mouseClick(Form1->Button1, Qt::LeftButton);
        searched = Form1->Edit3->Content().Bytes() == "3; 6; 9; " && RangeValues.Length() == 10;
        // The close box: the window is not hidden, the loop ends.
        closeRefused = !Form1->close();
    });
    const int code = Application->Execute([] {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    });
    QVERIFY(searched);
    QVERIFY(closeRefused);
    QCOMPARE(code, 0);
    QCOMPARE(Application->MainForm(), nullptr);
    QCOMPARE(Form1, nullptr); // the reference does not outlive the window
    QCOMPARE(RangeValues.Length(), std::int64_t{0});
    QCOMPARE(RangeValues.StorageBytes(), std::size_t{0});
}

void Form1Test::failingCreationShowsApplicationErrorAndEndsWithOne()
{
    form_.reset();
    bool ran = false;
    NextBox box;
    TFailingForm1* failing = nullptr;
    const int code = Application->Execute([&] {
        Application->Initialize();
        Application->CreateForm(failing);
        ran = true;
        Application->Run();
    });
    QCOMPARE(code, 1);
    QVERIFY(!ran);
    QCOMPARE(failing, nullptr);
    QVERIFY(box.Seen);
    QCOMPARE(box.Title, U("Application Error"));
    QCOMPARE(box.Icon, QMessageBox::Critical);
    QCOMPARE(box.Buttons.size(), 1);
    QCOMPARE(box.Text, "Exception EOutOfMemory in module " + QString::fromStdString(Application->ModuleName()) +
                           ".\nOut of memory.");
    // The next window builds again.
    form_ = ShowForm1();
    QCOMPARE(form_->Edit1->hasFocus(), true);
}

#include "Form1WindowTest.moc"
