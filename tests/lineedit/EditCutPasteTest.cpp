// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Cut and the context menu's paste entry as a person meets them, with Qt's
// clipboard (offscreen) and with the program's own X11 selection owner
// (under Xvfb): the cut text is what the clipboard holds afterwards, not the
// copy made before it, and a copy onto an empty clipboard offers Paste at
// once, the menu asked for right after the copy.
// Under Xvfb only the paste entry's test runs, on a clipboard nobody has
// owned yet: the test's key events carry timestamps of Qt Test's own, older
// than any the server has seen, and a copy claimed at such a time after the
// clipboard changed hands is refused, as the conventions want.
#include "lineedit/Edit.h"
#include "lineedit/EditServices.h"
#include "support/EditWindow.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>

#include <memory>
#include <optional>

using namespace test_support;

class EditCutPasteTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { lineedit::StartEditServices(); }
    void init() { QVERIFY(OpenEditWindow(window_, edit_, other_)); }
    void cleanup() { window_.reset(); }
    void cleanupTestCase() { lineedit::StopEditServices(); }

    // First, while nothing was ever copied: the clipboard is empty.
    void pasteIsOfferedAtOnceAfterACopy();
    void cutPutsTheCutTextOnTheClipboard_data();
    void cutPutsTheCutTextOnTheClipboard();

private:
    // Whether the context menu's paste entry is enabled, the menu asked for
    // at once (as the menu key asks, with no event handled before); nothing
    // when there was no menu or no entry.
    std::optional<bool> PasteOffered(TEdit* edit)
    {
        std::optional<bool> offered;
        WhileMenuUp(
            [edit] {
                const QPoint middle(edit->width() / 2, edit->height() / 2);
                QContextMenuEvent event(QContextMenuEvent::Keyboard, middle, edit->mapToGlobal(middle));
                QApplication::sendEvent(edit, &event);
            },
            [&](QMenu* menu) {
                if (QAction* paste = ActionNamed(menu, U("Вст&авить")))
                    offered = paste->isEnabled();
            });
        return offered;
    }

    // What a paste into the other edit brings in.
    QString PastedElsewhere()
    {
        other_->SetContent(text::EditText());
        other_->setFocus(Qt::OtherFocusReason);
        Press(window_.get(), Qt::Key_V, Qt::ControlModifier);
        return Marked(*other_);
    }

    std::unique_ptr<QWidget> window_;
    TEdit* edit_ = nullptr;
    TEdit* other_ = nullptr;
};

void EditCutPasteTest::pasteIsOfferedAtOnceAfterACopy()
{
    Prepare(edit_, "ab^cd|");
    QCOMPARE(PasteOffered(edit_), std::optional<bool>(false));
    Press(window_.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(PasteOffered(edit_), std::optional<bool>(true));
    QCOMPARE(PastedElsewhere(), QString("cd|"));
}

void EditCutPasteTest::cutPutsTheCutTextOnTheClipboard_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("Ctrl+X") << false;
    QTest::newRow(U("Вырезать").toUtf8().constData()) << true;
}

void EditCutPasteTest::cutPutsTheCutTextOnTheClipboard()
{
    QFETCH(bool, fromMenu);
    // A copy first, of another part than the one cut.
    Prepare(edit_, U("^жук|; 3; 6; "));
    Press(window_.get(), Qt::Key_C, Qt::ControlModifier);
    edit_->SetSelectionBytes(8, 11);
    QCOMPARE(Marked(*edit_), U("жук; ^3; |6; "));
    if (fromMenu) {
        QVERIFY(WithContextMenu(edit_, [](QMenu* menu) {
            if (QAction* cut = ActionNamed(menu, U("Вы&резать"))) {
                menu->setActiveAction(cut);
                QTest::keyClick(menu, Qt::Key_Return);
            }
        }));
    } else {
        Press(window_.get(), Qt::Key_X, Qt::ControlModifier);
    }
    QCOMPARE(Marked(*edit_), U("жук; |6; "));
    // Qt's clipboard holds it where the program has no owner of its own.
    if (!lineedit::EditsOfferClipboard())
        QCOMPARE(QGuiApplication::clipboard()->text(), U("3; "));
    QCOMPARE(PastedElsewhere(), U("3; |"));
}

QTEST_MAIN(EditCutPasteTest)
#include "EditCutPasteTest.moc"
