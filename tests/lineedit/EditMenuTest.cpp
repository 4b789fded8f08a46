// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The edit's context menu in the language the environment names (the test
// runs once per LANG its registration sets), opened by the mouse, the Menu
// key and Shift+F10, and its redo entry.
#include "lineedit/Edit.h"
#include "lineedit/EditServices.h"
#include "support/EditWindow.h"

#include <QLocale>
#include <QMenu>

#include <functional>
#include <memory>
#include <optional>

using namespace test_support;

class EditMenuTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { lineedit::StartEditServices(); }
    void init() { QVERIFY(OpenEditWindow(window_, edit_, other_)); }
    void cleanup() { window_.reset(); }

    void captionsFollowTheLanguage();
    void shiftF10OpensTheMenuAtTheCaret();
    void redoEntryTakesBackTheUndo();

private:
    std::unique_ptr<QWidget> window_;
    TEdit* edit_ = nullptr;
    TEdit* other_ = nullptr;
};

namespace {

// What the menu shows: its captions with their shortcuts, separators out.
QStringList Captions(QMenu* menu)
{
    QStringList captions;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            captions << action->text() +
                            (action->shortcut().isEmpty() ? QString() : "\t" + action->shortcut().toString());
    return captions;
}

} // namespace

void EditMenuTest::captionsFollowTheLanguage()
{
    // The environment's LANG and LANGUAGE, as the test's registration sets
    // them: the first language of LANGUAGE where it names any, LANG's
    // otherwise; Russian under ru_*, English under anything else.
    const QString first = qEnvironmentVariable("LANGUAGE").section(QLatin1Char(':'), 0, 0);
    const QString named = first.isEmpty() ? qEnvironmentVariable("LANG") : first;
    const bool russian = named.startsWith(QLatin1String("ru"));
    QCOMPARE(QLocale().language(), russian ? QLocale::Russian : QLocale(named.section('.', 0, 0)).language());
    // Redo by the platform's first key for it, as a stock edit shows it.
    const QString redo = QKeySequence(QKeySequence::Redo).toString();
    const QStringList expected =
        russian ? QStringList{U("&Отменить\tCtrl+Z"),    U("&Повторить\t") + redo, U("Вы&резать\tCtrl+X"),
                              U("&Копировать\tCtrl+C"),  U("Вст&авить\tCtrl+V"),   U("&Удалить"),
                              U("Выделить &всё\tCtrl+A")}
                : QStringList{"&Undo\tCtrl+Z",  "&Redo\t" + redo, "Cu&t\tCtrl+X",      "&Copy\tCtrl+C",
                              "&Paste\tCtrl+V", "Delete",         "Select All\tCtrl+A"};
    Prepare(edit_, "ab|");
    QStringList shown;
    QVERIFY(WithContextMenu(edit_, [&](QMenu* menu) { shown = Captions(menu); }));
    QCOMPARE(shown, expected);
}

// The Menu key comes as a context-menu event from the window system's
// plugin; Shift+F10 is a key the edit itself answers.
void EditMenuTest::shiftF10OpensTheMenuAtTheCaret()
{
    Prepare(edit_, "3; ^6|; 9; ");
    QPoint at;
    const bool seen = WhileMenuUp([&] { Press(window_.get(), Qt::Key_F10, Qt::ShiftModifier); },
                                  [&](QMenu* menu) { at = menu->geometry().topLeft(); });
    QVERIFY(seen);
    // Over the edit, where its caret is; the selection stays.
    const QRect field(edit_->mapToGlobal(QPoint(0, 0)), edit_->size());
    QVERIFY2(at.x() >= field.left() && at.x() <= field.right() + 1, qPrintable(QString::number(at.x())));
    QCOMPARE(Marked(*edit_), QString("3; ^6|; 9; "));
    // The focus comes back once the closed menu's window is gone: on a
    // loaded machine under the sanitizers that took over 5 s.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), edit_, 30000);
}

void EditMenuTest::redoEntryTakesBackTheUndo()
{
    const auto redoEntry = [](QMenu* menu) { return menu->actions().value(1); };
    Prepare(edit_, "12|");
    Type(window_.get(), "3");
    // Before an undo there is nothing to redo.
    std::optional<bool> enabled;
    QVERIFY(WithContextMenu(edit_, [&](QMenu* menu) { enabled = redoEntry(menu)->isEnabled(); }));
    QCOMPARE(enabled, std::optional<bool>(false));

    Press(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Marked(*edit_), QString("12|"));
    QVERIFY(WithContextMenu(edit_, [&](QMenu* menu) {
        QAction* redo = redoEntry(menu);
        enabled = redo->isEnabled();
        menu->setActiveAction(redo);
        QTest::keyClick(menu, Qt::Key_Return);
    }));
    QCOMPARE(enabled, std::optional<bool>(true));
    QCOMPARE(Marked(*edit_), QString("123|"));
    // Once: the entry is off again, the edit's Undo on.
    QVERIFY(!edit_->isRedoAvailable());
    QVERIFY(edit_->isUndoAvailable());
}

QTEST_MAIN(EditMenuTest)
#include "EditMenuTest.moc"
