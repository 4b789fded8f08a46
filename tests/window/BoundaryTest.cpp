// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Every way Qt calls into the window, driven into a failed allocation: the
// key that pastes, the context menu's Paste (an action inside QMenu::exec),
// an input method's commit, assistive technology's edits and reads, another
// program reading the clipboard, the button's click. This program's operator new
// fails the next large allocation on the main thread once it is armed. Each
// way shows exactly one "Out of memory." box, nothing unwinds through Qt's
// event loop (the backstop in notify() would show no box), and the window
// takes typing as before once the box is closed.

#include "lineedit/EditMenuTexts.h"
#include "support/DigitsText.h"
#include "support/FailingNew.h"
#include "support/EditWindow.h"
#include "support/WindowTest.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPushButton>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>

namespace {

// Allocations of at least this size fail while armed: the copies of the
// texts the cases bring in are larger, and nothing of Qt's delivery of an
// event (nor a box) allocates that much at once.
constexpr std::size_t kFailFrom = std::size_t{1} << 20;
constexpr std::size_t kLarge = 2 * kFailFrom;

std::atomic<bool> armed{false};
std::atomic<int> failed{0};
// Made during static initialisation, which runs on the main thread.
const std::thread::id mainThread = std::this_thread::get_id();

} // namespace

bool test_support::NewFails(std::size_t size) noexcept
{
    if (size >= kFailFrom && std::this_thread::get_id() == mainThread && armed.exchange(false)) {
        failed.fetch_add(1);
        return true;
    }
    return false;
}

namespace {

using test_support::Digits;

// Waits until every call queued so far has run.
bool QueuedCallsRun()
{
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&ran] { return ran; });
}

// Another program's text on the clipboard, as Qt holds what it read.
void PutOnClipboard(std::size_t size)
{
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/plain;charset=utf-8"), QByteArray(static_cast<qsizetype>(size), '7'));
    QGuiApplication::clipboard()->setMimeData(mime);
}

QAccessibleEditableTextInterface* EditableText(TEdit* edit)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
    return accessible != nullptr ? accessible->editableTextInterface() : nullptr;
}

// The entry points, each as a person or another program reaches it.
enum class Entry {
    PasteKey,
    MenuPaste,
    InputMethodCommit,
    AccessibleInsert,
    AccessibleValue,
    AccessibleRead,
    ClipboardRead,
    ButtonClick,
};

} // namespace

Q_DECLARE_METATYPE(Entry)

class BoundaryTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void failedAllocationShowsOneBox_data();
    void failedAllocationShowsOneBox();

private:
    // Brings `entry` to the allocation that fails, armed at the last moment;
    // `boxes` sees the boxes shown.
    void Drive(Entry entry, const test_support::EveryBox& boxes);

    std::unique_ptr<TForm1> form_;
    // The boxes shown when the button's click had been handled.
    int boxesAfterTheClick_ = -1;
};

void BoundaryTest::init()
{
    form_ = test_support::ShowForm1();
    QGuiApplication::clipboard()->clear();
    failed = 0;
}

void BoundaryTest::cleanup()
{
    armed = false;
    form_.reset();
}

void BoundaryTest::failedAllocationShowsOneBox_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::newRow("Ctrl+V") << Entry::PasteKey;
    QTest::newRow("context menu Paste") << Entry::MenuPaste;
    QTest::newRow("input method commit") << Entry::InputMethodCommit;
    QTest::newRow("accessible insertText") << Entry::AccessibleInsert;
    QTest::newRow("accessible Value set") << Entry::AccessibleValue;
    QTest::newRow("accessible text read") << Entry::AccessibleRead;
    QTest::newRow("clipboard read") << Entry::ClipboardRead;
    QTest::newRow("button click") << Entry::ButtonClick;
}

void BoundaryTest::Drive(Entry entry, const test_support::EveryBox& boxes)
{
    TEdit* edit = form_->Edit1;
    edit->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    switch (entry) {
    case Entry::PasteKey:
        PutOnClipboard(kLarge);
        armed = true;
        test_support::Press(form_.get(), Qt::Key_V, Qt::ControlModifier);
        break;
    case Entry::MenuPaste: {
        PutOnClipboard(kLarge);
        const QString paste = lineedit::MenuTextsFor().Paste;
        QVERIFY(test_support::WithContextMenu(edit, [&](QMenu* menu) {
            QAction* action = test_support::ActionNamed(menu, paste);
            QVERIFY(action != nullptr && action->isEnabled());
            armed = true;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        }));
        break;
    }
    case Entry::InputMethodCommit: {
        QInputMethodEvent commit;
        commit.setCommitString(QString(static_cast<qsizetype>(kLarge), u'7'));
        armed = true;
        QApplication::sendEvent(edit, &commit);
        break;
    }
    case Entry::AccessibleInsert:
    case Entry::AccessibleValue: {
        const QString text(static_cast<qsizetype>(kLarge), u'7');
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(accessible != nullptr);
        QAccessibleEditableTextInterface* editable = EditableText(edit);
        QVERIFY(editable != nullptr);
        armed = true;
        if (entry == Entry::AccessibleInsert)
            editable->insertText(0, text);
        else
            accessible->setText(QAccessible::Value, text);
        break;
    }
    case Entry::AccessibleRead: {
        // A range of a long text: its bytes, up to a reply's size, are
        // gathered before they are decoded.
        edit->SetContent(text::EditText(std::make_shared<const Digits>(kLarge)));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit);
        QVERIFY(accessible != nullptr && accessible->textInterface() != nullptr);
        armed = true;
        QVERIFY(accessible->textInterface()->text(0, -1).isEmpty());
        break;
    }
    case Entry::ClipboardRead: {
        // A copy of a generated text; a reader wants it as a string, which
        // is made from its bytes.
        edit->SetContent(text::EditText(std::make_shared<const Digits>(kLarge)));
        edit->selectAll();
        test_support::Press(form_.get(), Qt::Key_C, Qt::ControlModifier);
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        QVERIFY(mime != nullptr);
        armed = true;
        // Qt asks for the UTF-8 form first, which fails, then for plain
        // text, which memory back answers: whole, never cut.
        const QString got = mime->text();
        QVERIFY(got.isEmpty() || got.size() == static_cast<qsizetype>(kLarge));
        break;
    }
    case Entry::ButtonClick:
        // A handler that reads a field's whole text.
        form_->Edit3->SetContent(text::EditText(std::make_shared<const Digits>(kLarge)));
        form_->Button1->OnClick = [this](TObject*) { (void)form_->Edit3->Content().Bytes(); };
        // Connected after the button's own handling, so run right after it,
        // before the event loop comes round again.
        boxesAfterTheClick_ = -1;
        QObject::connect(form_->Button1, &QPushButton::clicked, form_.get(),
                         [this, &boxes] { boxesAfterTheClick_ = static_cast<int>(boxes.Texts.size()); });
        armed = true;
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
        break;
    }
}

void BoundaryTest::failedAllocationShowsOneBox()
{
    QFETCH(Entry, entry);
    test_support::EveryBox boxes;
    Drive(entry, boxes);
    if (QTest::currentTestFailed())
        return;
    armed = false;
    // A handler the person waits on has had its box up, and answered, by
    // the time its click's handling returns: no later input comes first.
    if (entry == Entry::ButtonClick)
        QCOMPARE(boxesAfterTheClick_, 1);
    // The allocation that failed was the one the case brought about.
    QCOMPARE(failed.load(), 1);
    QTRY_COMPARE(boxes.Texts.size(), 1);
    // A second box would have been queued before this.
    QVERIFY(QueuedCallsRun());
    QCOMPARE(boxes.Texts, QStringList{QStringLiteral("Out of memory.")});
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);

    // The window goes on: typing into a bound replaces it.
    TEdit* edit = form_->Edit1;
    edit->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), edit);
    edit->selectAll();
    test_support::Type(form_.get(), "12");
    QCOMPARE(edit->text(), QStringLiteral("12"));
    QCOMPARE(boxes.Texts.size(), 1);
}

MULTIPLES_WINDOW_TEST_MAIN(BoundaryTest)

#include "BoundaryTest.moc"
