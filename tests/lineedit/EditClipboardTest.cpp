// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The one-line edit's clipboard, primary selection and context menu, as a
// person uses them.
#include "lineedit/Edit.h"
#include "lineedit/EditQString.h"
#include "lineedit/EditServices.h"
#include "support/EditWindow.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>

#include <memory>
#include <optional>
#include <string>

using namespace test_support;

class EditClipboardTest : public QObject {
    Q_OBJECT

private slots:
    // As the application does before it makes any edit.
    void initTestCase() { lineedit::StartEditServices(); }
    void init() { QVERIFY(OpenEditWindow(window_, edit_, other_)); }
    void cleanup() { window_.reset(); }

    void clipboard();
    void pastingKeepsTheFirstLine();
    void pastingNothingOverASelectionDeletesIt_data();
    void pastingNothingOverASelectionDeletesIt();
    void middleClickPastesThePrimarySelection();
    void contextMenu();
    void selectAllIsOfferedUnlessAllIsSelected_data();
    void selectAllIsOfferedUnlessAllIsSelected();

private:
    std::unique_ptr<QWidget> window_;
    TEdit* edit_ = nullptr;
    TEdit* other_ = nullptr;
};

// ---- clipboard -------------------------------------------------------------

void EditClipboardTest::clipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    Prepare(edit_, U("3; ^6; ё|9; "));
    Press(window_.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->mimeData()->data("text/plain;charset=utf-8"), QByteArray("6; \xD1\x91"));
    QCOMPARE(clipboard->text(), U("6; ё"));

    // Cut takes the selection out; paste puts it in at the caret.
    Press(window_.get(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(Marked(*edit_), U("3; |9; "));
    Press(window_.get(), Qt::Key_End);
    Press(window_.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Marked(*edit_), U("3; 9; 6; ё|"));
    Press(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Marked(*edit_), U("3; 9; |"));

    // Text from elsewhere comes in as it is.
    clipboard->setText(U("жук 42"));
    Press(window_.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Marked(*edit_), U("3; 9; жук 42|"));

    // A large copy is offered whole, and made into bytes only on demand.
    const std::string large = Repeat("123456789; ", 1000000);
    edit_->SetContent(text::EditText(large));
    Press(window_.get(), Qt::Key_A, Qt::ControlModifier);
    Press(window_.get(), Qt::Key_C, Qt::ControlModifier);
    const QByteArray offered = clipboard->mimeData()->data("text/plain");
    QCOMPARE(offered.size(), qsizetype(large.size()));
    QVERIFY(lineedit::ViewOf(offered) == large);
    // Pasting it back into a bound takes it over whole.
    other_->setFocus(Qt::OtherFocusReason);
    Press(window_.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(other_->Content().Size(), large.size());
}

void EditClipboardTest::pastingKeepsTheFirstLine()
{
    Prepare(edit_, "a|b");
    QGuiApplication::clipboard()->setText(U("12\n34"));
    edit_->paste();
    QCOMPARE(Marked(*edit_), QString("a12|b"));
    QGuiApplication::clipboard()->setText(U("5\r\n6"));
    edit_->paste();
    QCOMPARE(Marked(*edit_), QString("a125|b"));
}

// What comes in replaces the selection even when it is nothing: an empty
// clipboard, or a text whose first line is empty, deletes what was selected.
void EditClipboardTest::pastingNothingOverASelectionDeletesIt_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("after");
    QTest::newRow("cleared") << "a^bc|d" << true << QString() << "a|d";
    QTest::newRow("empty text") << "a|bc^d" << false << QString() << "a|d";
    QTest::newRow("first line empty") << "a^bc|d" << false << "\n12"
                                      << "a|d";
    QTest::newRow("first line empty, CR LF") << "^abcd|" << false << "\r\n12"
                                             << "|";
    QTest::newRow("nothing selected: nothing changes") << "ab|cd" << false << "\n12"
                                                       << "ab|cd";
}

void EditClipboardTest::pastingNothingOverASelectionDeletesIt()
{
    QFETCH(QString, before);
    QFETCH(bool, cleared);
    QFETCH(QString, clipboard);
    QFETCH(QString, after);
    // Another program's copy, not one of this program's own.
    if (cleared)
        QGuiApplication::clipboard()->clear();
    else
        QGuiApplication::clipboard()->setText(clipboard);
    Prepare(edit_, before);
    Press(window_.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(Marked(*edit_), after);
}

void EditClipboardTest::middleClickPastesThePrimarySelection()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    Prepare(edit_, "^12|345");
    if (!clipboard->supportsSelection()) {
        // Without a primary selection a middle click does nothing; it does
        // not paste the clipboard instead.
        clipboard->setText("x");
        QTest::mouseClick(edit_, Qt::MiddleButton, {}, PointAt(edit_, 3));
        QCOMPARE(Marked(*edit_), QString("^12|345"));
        QSKIP("The platform has no primary selection (the offscreen one has none; X11 does)");
    }
    // Another program's selection goes in where the click lands, not over
    // the edit's own selection, which the click ends.
    clipboard->setText(U("жук"), QClipboard::Selection);
    QTest::mouseClick(edit_, Qt::MiddleButton, {}, PointAt(edit_, 3, -1));
    QCOMPARE(Marked(*edit_), U("123жук|45"));

    // Selecting with the mouse offers the selection; a middle click into the
    // other edit takes it over, at its click point too.
    QTest::mouseDClick(edit_, Qt::LeftButton, {}, PointAt(edit_, 4));
    QCOMPARE(Marked(*edit_), U("^123жук45|"));
    QCOMPARE(clipboard->text(QClipboard::Selection), U("123жук45"));
    other_->SetContent(text::EditText("ab"));
    QTest::mouseClick(other_, Qt::MiddleButton, {}, PointAt(other_, 1, -1));
    QCOMPARE(Marked(*other_), U("a123жук45|b"));
}

// ---- context menu ----------------------------------------------------------

void EditClipboardTest::contextMenu()
{
    Prepare(edit_, "ab^cd|");
    QGuiApplication::clipboard()->clear();
    QStringList captions;
    QList<bool> enabled;
    QTimer::singleShot(50, this, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr)
            return;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            captions << action->text() +
                            (action->shortcut().isEmpty() ? QString() : "\t" + action->shortcut().toString());
            enabled << action->isEnabled();
        }
        // Choose "Удалить", as a person would with the mouse.
        for (QAction* action : menu->actions())
            if (action->text() == U("&Удалить"))
                menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, PointAt(edit_, 1), edit_->mapToGlobal(PointAt(edit_, 1)));
    QApplication::sendEvent(edit_, &event);

    const QString redo = U("&Повторить\t") + QKeySequence(QKeySequence::Redo).toString();
    QCOMPARE(captions, (QStringList{U("&Отменить\tCtrl+Z"), redo, U("Вы&резать\tCtrl+X"), U("&Копировать\tCtrl+C"),
                                    U("Вст&авить\tCtrl+V"), U("&Удалить"), U("Выделить &всё\tCtrl+A")}));
    // Nothing to undo, redo or paste yet; a selection to cut, copy and delete.
    QCOMPARE(enabled, (QList<bool>{false, false, true, true, false, true, true}));
    QCOMPARE(Marked(*edit_), QString("ab|"));
}

void EditClipboardTest::selectAllIsOfferedUnlessAllIsSelected_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << "|" << false;
    QTest::newRow("nothing selected") << "ab|c" << true;
    QTest::newRow("everything selected") << "^abc|" << false;
    QTest::newRow("everything, selected backwards") << "|abc^" << false;
    QTest::newRow("part selected") << "a^b|c" << true;
    // Lengths in bytes and in UTF-16 units differ here.
    QTest::newRow("everything selected, cyrillic and four-byte") << U("^жё𝄞|") << false;
    QTest::newRow("all but a four-byte character") << U("^жё|𝄞") << true;
}

void EditClipboardTest::selectAllIsOfferedUnlessAllIsSelected()
{
    QFETCH(QString, before);
    QFETCH(bool, enabled);
    Prepare(edit_, before);
    std::optional<bool> offered;
    QVERIFY(WithContextMenu(edit_, [&](QMenu* menu) {
        QAction* selectAll = ActionNamed(menu, U("Выделить &всё"));
        if (selectAll == nullptr)
            return;
        offered = selectAll->isEnabled();
        if (selectAll->isEnabled()) {
            menu->setActiveAction(selectAll);
            QTest::keyClick(menu, Qt::Key_Return);
        }
    }));
    QVERIFY(offered.has_value());
    QCOMPARE(*offered, enabled);
    // Chosen, it selects everything, with the caret at the end.
    const QString text = QString::fromStdString(Parse(before).Text);
    QCOMPARE(Marked(*edit_), enabled ? "^" + text + "|" : before);
}

QTEST_MAIN(EditClipboardTest)
#include "EditClipboardTest.moc"
