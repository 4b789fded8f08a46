// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Cut and the context menu's paste entry as a person meets them, with Qt's
// clipboard (offscreen) and with the program's own X11 selection owner
// (under Xvfb): the cut text is what the clipboard holds afterwards, not the
// copy made before it, and a copy onto an empty clipboard offers Paste at
// once, the menu asked for right after the copy, without asking the X
// server (which a grab keeps from the program's own owner meanwhile).
// Under Xvfb only the paste entry's test runs, on a clipboard nobody has
// owned yet: the test's key events carry timestamps of Qt Test's own, older
// than any the server has seen, and a copy claimed at such a time after the
// clipboard changed hands is refused, as the conventions want.
#include "lineedit/Edit.h"
#include "lineedit/EditServices.h"
#include "selection/SelectionService.h"
#include "support/EditWindow.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>

#include <memory>
#include <optional>

#if MULTIPLES_TEST_XCB
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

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

    // `ask()`, while the X server serves Qt's connection alone (a grab):
    // the program's own owner, on a connection of its own, answers nothing
    // meanwhile, so only what the edit knows without asking can enable an
    // entry (Qt's clipboard would wait for the owner in vain, then find
    // nothing). Elsewhere `ask()` as it is.
    template <class Ask>
    static auto WithOwnerUnheard(Ask ask)
    {
#if MULTIPLES_TEST_XCB
        // The offscreen platform answers for X11 too, without a connection.
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (xcb_connection_t* qt = x11 != nullptr ? x11->connection() : nullptr) {
            xcb_grab_server(qt);
            xcb_flush(qt);
            auto answer = ask();
            xcb_ungrab_server(qt);
            xcb_flush(qt);
            return answer;
        }
#endif
        return ask();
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
    QCOMPARE(WithOwnerUnheard([this] { return PasteOffered(edit_); }), std::optional<bool>(true));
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
    const selection::SelectionOwner* owner = selection::RunningOwner();
    if (owner == nullptr || !owner->OffersClipboard())
        QCOMPARE(QGuiApplication::clipboard()->text(), U("3; "));
    QCOMPARE(PastedElsewhere(), U("3; |"));
}

QTEST_MAIN(EditCutPasteTest)
#include "EditCutPasteTest.moc"
