// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The one-line edit as a person uses it: caret and selection by keyboard and
// mouse, dragging past its ends, leaving it, typing and erasing, undo,
// sideways scrolling on long texts, and what assistive technology reads and
// changes through its interface. The editing itself is tested on the
// controller alone (EditControllerTest.cpp).
#include "lineedit/Edit.h"
#include "lineedit/EditServices.h"
#include "search/MultiplesText.h"
#include "support/EditTextPeer.h"
#include "support/EditWindow.h"
#include "support/Reference.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QMenu>
#include <QStyleHints>

#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace test_support;

class EditTest : public QObject {
    Q_OBJECT

private slots:
    // As the application does before it makes any edit.
    void initTestCase() { lineedit::StartEditServices(); }
    void init() { QVERIFY(OpenEditWindow(window_, edit_, other_)); }
    void cleanup() { window_.reset(); }

    void keys_data();
    void keys();
    void undoIsOneStepAndToggles();
    void redoKeysAndTheirLookAlikes_data();
    void redoKeysAndTheirLookAlikes();
    void mouse();
    void tripleClickSelectsTheLine_data();
    void tripleClickSelectsTheLine();
    void draggingPastAnEndScrollsBySteps_data();
    void draggingPastAnEndScrollsBySteps();
    void draggingEndsWhenAPopupTakesTheRelease();
    void leavingForAnotherControlEndsTheSelection_data();
    void leavingForAnotherControlEndsTheSelection();
    void longTextsScrollToTheCaret();
    void accessibleText();
    void generatedTextActsAsItsBytes();

private:
    std::unique_ptr<QWidget> window_;
    TEdit* edit_ = nullptr;
    TEdit* other_ = nullptr;
};

// ---- keyboard --------------------------------------------------------------

void EditTest::keys_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("after");

    // Moving and selecting, never inside a UTF-8 sequence.
    QTest::newRow("right") << "ab|c" << QStringList{"Right"} << "abc|";
    QTest::newRow("right over cyrillic") << U("a|бв") << QStringList{"Right"} << U("aб|в");
    QTest::newRow("left over a four-byte character") << U("a𝄞|b") << QStringList{"Left"} << U("a|𝄞b");
    QTest::newRow("right at the end stays") << "ab|" << QStringList{"Right"} << "ab|";
    QTest::newRow("left ends a selection at its start") << "a^bc|d" << QStringList{"Left"} << "a|bcd";
    QTest::newRow("right ends a selection at its end") << "a|bc^d" << QStringList{"Right"} << "abc|d";
    QTest::newRow("shift+right selects") << U("a|бc") << QStringList{"Shift+Right", "Shift+Right"} << U("a^бc|");
    QTest::newRow("shift+left back over the anchor") << "ab^c|" << QStringList{"Shift+Left", "Shift+Left"} << "a|b^c";
    QTest::newRow("home") << "ab|c" << QStringList{"Home"} << "|abc";
    QTest::newRow("end") << "a|bc" << QStringList{"End"} << "abc|";
    QTest::newRow("shift+home") << "ab|c" << QStringList{"Shift+Home"} << "|ab^c";
    QTest::newRow("shift+end") << "a|bc" << QStringList{"Shift+End"} << "a^bc|";
    QTest::newRow("ctrl+a") << "a|bc" << QStringList{"Ctrl+A"} << "^abc|";
    QTest::newRow("ctrl+right to the next word") << "3; 6|; 9; " << QStringList{"Ctrl+Right"} << "3; 6; |9; ";
    QTest::newRow("ctrl+left to this word's start") << "3; 12|; " << QStringList{"Ctrl+Left"} << "3; |12; ";
    QTest::newRow("ctrl+shift+left selects words")
        << U("один два|") << QStringList{"Ctrl+Shift+Left"} << U("один |два^");
    // Typing and erasing.
    QTest::newRow("typing") << "ab|" << QStringList{"x", "y"} << "abxy|";
    QTest::newRow("typing replaces the selection") << "a^bc|d" << QStringList{"x"} << "ax|d";
    QTest::newRow("typing cyrillic") << "|" << QStringList{U("ж"), U("ё")} << U("жё|");
    QTest::newRow("space") << "a|" << QStringList{"Space"} << "a |";
    QTest::newRow("backspace") << "ab|c" << QStringList{"Backspace"} << "a|c";
    QTest::newRow("backspace over cyrillic") << U("aб|") << QStringList{"Backspace"} << "a|";
    QTest::newRow("backspace at the start") << "|ab" << QStringList{"Backspace"} << "|ab";
    QTest::newRow("delete") << "a|bc" << QStringList{"Del"} << "a|c";
    QTest::newRow("delete a four-byte character") << U("a|𝄞b") << QStringList{"Del"} << "a|b";
    QTest::newRow("backspace erases the selection") << "a^bc|d" << QStringList{"Backspace"} << "a|d";
    QTest::newRow("ctrl+backspace erases a word") << "12 345|" << QStringList{"Ctrl+Backspace"} << "12 |";
    QTest::newRow("ctrl+delete erases to the next word") << "|12 345" << QStringList{"Ctrl+Del"} << "|345";
    // Redo: the one undo step undone again, by either key; never an undo.
    QTest::newRow("ctrl+shift+z after ctrl+z") << "ab|" << QStringList{"x", "y", "Ctrl+Z", "Ctrl+Shift+Z"} << "abxy|";
    QTest::newRow("ctrl+y after ctrl+z") << "a^b|" << QStringList{"x", "Ctrl+Z", "Ctrl+Y"} << "ax|";
    QTest::newRow("ctrl+y without an undo") << "ab|" << QStringList{"x", "Ctrl+Y"} << "abx|";
    QTest::newRow("a second redo does nothing") << "ab|" << QStringList{"x", "Ctrl+Z", "Ctrl+Y", "Ctrl+Y"} << "abx|";
    QTest::newRow("no redo after a new edit") << "ab|" << QStringList{"x", "Ctrl+Z", "y", "Ctrl+Shift+Z"} << "aby|";
    QTest::newRow("ctrl+z after a redo undoes") << "ab|" << QStringList{"x", "Ctrl+Z", "Ctrl+Y", "Ctrl+Z"} << "ab|";
    // Keys the edit leaves alone.
    QTest::newRow("enter") << "a|b" << QStringList{"Return"} << "a|b";
    QTest::newRow("escape") << "a^b|" << QStringList{"Esc"} << "a^b|";
}

void EditTest::keys()
{
    QFETCH(QString, before);
    QFETCH(QStringList, keys);
    QFETCH(QString, after);
    Prepare(edit_, before);
    QCOMPARE(Marked(*edit_), before);
    PressKeys(window_.get(), keys);
    QCOMPARE(Marked(*edit_), after);
}

// Keys as a keyboard sends them, text included, after "x" typed and undone:
// only Ctrl+Shift+Z and Ctrl+Y redo; the keys that look like them type
// their letter, or do nothing.
void EditTest::redoKeysAndTheirLookAlikes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("after");

    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    const int alt = Qt::AltModifier;
    QTest::newRow("ctrl+shift+z redoes") << int(Qt::Key_Z) << (ctrl | shift) << "\x1a"
                                         << "abx|";
    QTest::newRow("ctrl+y redoes") << int(Qt::Key_Y) << ctrl << "\x19"
                                   << "abx|";
    QTest::newRow("shift+z types Z") << int(Qt::Key_Z) << shift << "Z"
                                     << "abZ|";
    QTest::newRow("shift+y types Y") << int(Qt::Key_Y) << shift << "Y"
                                     << "abY|";
    QTest::newRow("z types z") << int(Qt::Key_Z) << 0 << "z"
                               << "abz|";
    QTest::newRow("alt+shift+z types Z") << int(Qt::Key_Z) << (alt | shift) << "Z"
                                         << "abZ|";
    QTest::newRow("ctrl+alt+z does nothing") << int(Qt::Key_Z) << (ctrl | alt) << ""
                                             << "ab|";
    QTest::newRow("ctrl+shift+y does nothing") << int(Qt::Key_Y) << (ctrl | shift) << "\x19"
                                               << "ab|";
    QTest::newRow("ctrl+alt+shift+z does nothing") << int(Qt::Key_Z) << (ctrl | alt | shift) << ""
                                                   << "ab|";
}

void EditTest::redoKeysAndTheirLookAlikes()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QString, after);
    Prepare(edit_, "ab|");
    PressKeys(window_.get(), {"x", "Ctrl+Z"});
    QCOMPARE(Marked(*edit_), QString("ab|"));
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(edit_, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers), text);
    QApplication::sendEvent(edit_, &release);
    QCOMPARE(Marked(*edit_), after);
}

void EditTest::undoIsOneStepAndToggles()
{
    Prepare(edit_, "12|");
    QVERIFY(!edit_->isUndoAvailable());
    Type(window_.get(), "345");
    QCOMPARE(Marked(*edit_), QString("12345|"));
    // A run of typing is one step; undoing again brings it back.
    Press(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Marked(*edit_), QString("12|"));
    Press(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Marked(*edit_), QString("12345|"));

    // Moving the caret ends the run: only the later typing is undone.
    Press(window_.get(), Qt::Key_Home);
    Type(window_.get(), "0");
    Press(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Marked(*edit_), QString("|12345"));

    // Erasing a selection is a step of its own.
    Press(window_.get(), Qt::Key_End, Qt::ShiftModifier);
    Press(window_.get(), Qt::Key_Delete);
    QCOMPARE(edit_->Content().Bytes(), std::string());
    Press(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Marked(*edit_), QString("^12345|"));

    // A new text from the program leaves nothing to undo.
    edit_->SetContent(text::EditText("7"));
    QVERIFY(!edit_->isUndoAvailable());
    Press(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit_->Content().Bytes(), std::string("7"));
}

// ---- mouse -----------------------------------------------------------------

void EditTest::mouse()
{
    Prepare(edit_, U("|12 345 ёж"));
    other_->setFocus(Qt::OtherFocusReason);

    // A click puts the caret at the nearer edge of the character it lands on
    // and selects nothing.
    QTest::mouseClick(edit_, Qt::LeftButton, {}, PointAt(edit_, 3, 1));
    QCOMPARE(QApplication::focusWidget(), edit_);
    QCOMPARE(Marked(*edit_), U("12 |345 ёж"));
    QTest::mouseClick(edit_, Qt::LeftButton, {}, PointAt(edit_, 9, 2));
    QCOMPARE(Marked(*edit_), U("12 345 ё|ж"));

    // Shift+click extends the selection from the caret.
    QTest::mouseClick(edit_, Qt::LeftButton, Qt::ShiftModifier, PointAt(edit_, 1, -2));
    QCOMPARE(Marked(*edit_), U("1|2 345 ё^ж"));

    // Dragging selects from where the button went down.
    QTest::mousePress(edit_, Qt::LeftButton, {}, PointAt(edit_, 0, -2));
    QMouseEvent move(QEvent::MouseMove, PointAt(edit_, 5, -2), edit_->mapToGlobal(PointAt(edit_, 5, -2)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit_, &move);
    QTest::mouseRelease(edit_, Qt::LeftButton, {}, PointAt(edit_, 5, -2));
    QCOMPARE(Marked(*edit_), U("^12 34|5 ёж"));

    // A double click selects the word under it.
    QTest::mouseDClick(edit_, Qt::LeftButton, {}, PointAt(edit_, 4));
    QCOMPARE(Marked(*edit_), U("12 ^345| ёж"));
    QTest::mouseDClick(edit_, Qt::LeftButton, {}, PointAt(edit_, 9));
    QCOMPARE(Marked(*edit_), U("12 345 ^ёж|"));
}

// Presses and releases through the window system at times of the test's
// own (ms after the last event QTest sent): a double click at `first`, then
// one more click `after` ms later at `third`.
void ClicksAt(QWidget* widget, QPoint first, int after, QPoint third)
{
    QWindow* window = widget->window()->windowHandle();
    const auto event = [&](QPoint at, QEvent::Type type, int time) {
        const QPoint local = widget->mapTo(widget->window(), at);
        const bool down = type == QEvent::MouseButtonPress;
        qt_handleMouseEvent(window, local, window->mapToGlobal(local), down ? Qt::LeftButton : Qt::NoButton,
                            Qt::LeftButton, type, Qt::NoModifier, QTest::lastMouseTimestamp + time);
    };
    event(first, QEvent::MouseButtonPress, 1);
    event(first, QEvent::MouseButtonRelease, 20);
    event(first, QEvent::MouseButtonPress, 40);
    event(first, QEvent::MouseButtonRelease, 60);
    event(third, QEvent::MouseButtonPress, 60 + after);
    event(third, QEvent::MouseButtonRelease, 80 + after);
    QTest::lastMouseTimestamp += 80 + after + QTest::mouseDoubleClickInterval;
    QApplication::processEvents();
}

void EditTest::tripleClickSelectsTheLine_data()
{
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("dx");
    QTest::addColumn<QString>("marked");
    // The double click selects the word "345"; a third click soon after,
    // where it was, the whole line.
    QTest::newRow("soon, in place") << 30 << 0 << U("^12 345 ёж|");
    QTest::newRow("just within the interval") << interval - 61 << 1 << U("^12 345 ёж|");
    // Later, or elsewhere, it is a click: the caret where it lands.
    QTest::newRow("after the interval") << interval + 50 << 0 << U("12 3|45 ёж");
    QTest::newRow("far from the double click") << 30 << 40 << U("12 345 ёж|");
}

void EditTest::tripleClickSelectsTheLine()
{
    QFETCH(int, after);
    QFETCH(int, dx);
    QFETCH(QString, marked);
    Prepare(edit_, U("|12 345 ёж"));
    const QPoint at = PointAt(edit_, 4, 1);
    ClicksAt(edit_, at, after, at + QPoint(dx, 0));
    QCOMPARE(Marked(*edit_), marked);
}

void EditTest::draggingPastAnEndScrollsBySteps_data()
{
    QTest::addColumn<bool>("leftwards");
    QTest::newRow("past the right end") << false;
    QTest::newRow("past the left end") << true;
}

void EditTest::draggingPastAnEndScrollsBySteps()
{
    QFETCH(bool, leftwards);
    const text::EditText& content = edit_->Content();
    edit_->SetContent(text::EditText(Repeat("ж𝄞 3; ", 200)));
    edit_->setFocus(Qt::OtherFocusReason);
    if (leftwards)
        Press(window_.get(), Qt::Key_End);
    const QPoint inside(edit_->width() / 2, edit_->height() / 2);
    const QPoint outside(leftwards ? -4 : edit_->width() + 2, inside.y());
    const auto step = [&](std::size_t at) {
        return leftwards ? content.PreviousBoundary(at) : content.NextBoundary(at);
    };
    // The character the caret has just passed, which must be in view.
    const auto passed = [&](std::size_t at) { return leftwards ? at : content.PreviousBoundary(at); };
    const QRect field(edit_->mapToGlobal(QPoint(0, 0)), edit_->size());

    QTest::mousePress(edit_, Qt::LeftButton, {}, inside);
    const std::size_t pressed = edit_->CaretByte();
    QCOMPARE(edit_->AnchorByte(), pressed);
    std::vector<std::size_t> carets{pressed};
    QObject watch;
    connect(edit_, &TEdit::cursorPositionChanged, &watch, [&] { carets.push_back(edit_->CaretByte()); });

    // Held past the end with the mouse still, the selection grows by one
    // character at a time on the edit's own timer, and the view follows.
    QTest::mouseMove(edit_, outside);
    QTRY_VERIFY(carets.size() > 10);
    for (std::size_t i = 1; i < carets.size(); ++i)
        QCOMPARE(carets[i], step(carets[i - 1]));
    QVERIFY(field.contains(edit_->CharacterRect(passed(edit_->CaretByte()))));
    QCOMPARE(edit_->AnchorByte(), pressed);

    // Back over the text the caret follows the mouse, and the steps stop.
    QTest::mouseMove(edit_, inside);
    const std::size_t over = edit_->CaretByte();
    QCOMPARE(over, edit_->PositionAt(inside));
    QTest::qWait(300);
    QCOMPARE(edit_->CaretByte(), over);

    // Out again they go on; released there, they stop for good and the
    // selection stays.
    QTest::mouseMove(edit_, outside);
    const std::size_t threeOn = step(step(step(over)));
    QTRY_VERIFY(leftwards ? edit_->CaretByte() <= threeOn : edit_->CaretByte() >= threeOn);
    QTest::mouseRelease(edit_, Qt::LeftButton, {}, outside);
    const std::size_t released = edit_->CaretByte();
    QTest::qWait(300);
    QCOMPARE(edit_->CaretByte(), released);
    QCOMPARE(edit_->AnchorByte(), pressed);
    QVERIFY(field.contains(edit_->CharacterRect(passed(released))));
}

void EditTest::draggingEndsWhenAPopupTakesTheRelease()
{
    edit_->SetContent(text::EditText(Repeat("3; ", 400)));
    edit_->setFocus(Qt::OtherFocusReason);
    const QPoint inside(edit_->width() / 2, edit_->height() / 2);
    const QPoint outside(edit_->width() + 2, inside.y());
    QTest::mousePress(edit_, Qt::LeftButton, {}, inside);
    const std::size_t pressed = edit_->CaretByte();
    QTest::mouseMove(edit_, outside);
    QTRY_VERIFY(edit_->CaretByte() > pressed + 3);

    // A popup comes up while the button is held; the release goes to it, and
    // Escape closes it. The edit hears of neither.
    QMenu popup;
    popup.addAction(QStringLiteral("3"));
    popup.popup(window_->mapToGlobal(QPoint(8, 8)));
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    QTest::mouseRelease(&popup, Qt::LeftButton, {}, popup.rect().center());
    if (popup.isVisible())
        QTest::keyClick(&popup, Qt::Key_Escape);
    QTRY_VERIFY(!popup.isVisible());
    const std::size_t released = edit_->CaretByte();
    QTest::qWait(300);
    QCOMPARE(edit_->CaretByte(), released);
}

void EditTest::leavingForAnotherControlEndsTheSelection_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("keeps");
    QTest::newRow("tab to the other edit") << "tab" << false;
    QTest::newRow("shift+tab to the other edit") << "backtab" << false;
    QTest::newRow("click into the other edit") << "click" << false;
    QTest::newRow("another window active") << "window" << true;
    QTest::newRow("context menu") << "menu" << true;
    QTest::newRow("disabled") << "disable" << true;
}

void EditTest::leavingForAnotherControlEndsTheSelection()
{
    QFETCH(QString, way);
    QFETCH(bool, keeps);
    other_->SetContent(text::EditText("12"));
    Prepare(edit_, U("ё^жd|"));
    const QString after = keeps ? U("ё^жd|") : U("ёжd|");
    if (way == "tab" || way == "backtab") {
        Press(window_.get(), Qt::Key_Tab, way == "tab" ? Qt::NoModifier : Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), other_);
    } else if (way == "click") {
        QTest::mouseClick(other_, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), other_);
    } else if (way == "window") {
        QWidget elsewhere;
        elsewhere.resize(60, 40);
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        QVERIFY(!edit_->hasFocus());
        QCOMPARE(Marked(*edit_), after);
        // Coming back does not select the whole text as entering by Tab does.
        window_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window_.get()));
        QCOMPARE(QApplication::focusWidget(), edit_);
    } else if (way == "menu") {
        QString whileUp;
        QVERIFY(WithContextMenu(edit_, [&](QMenu*) { whileUp = Marked(*edit_); }));
        QCOMPARE(whileUp, after);
        // Back once the closed menu's window is gone: over 5 s under the
        // sanitizers on a loaded machine.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), edit_, 30000);
    } else if (way == "disable") {
        edit_->setEnabled(false);
        QVERIFY(!edit_->hasFocus());
    }
    QCOMPARE(Marked(*edit_), after);
    // The other edit, entered from the keyboard, has its text selected.
    if (way == "tab" || way == "backtab")
        QCOMPARE(Marked(*other_), QString("^12|"));
}

// ---- long texts ------------------------------------------------------------

void EditTest::longTextsScrollToTheCaret()
{
    const std::string text = Repeat("3; ", 2000000);
    edit_->SetContent(text::EditText(text));
    edit_->setFocus(Qt::OtherFocusReason);
    const QRect inside = QRect(edit_->mapToGlobal(QPoint(0, 0)), edit_->size());
    const auto shows = [&](std::size_t at) {
        const QRect r = edit_->CharacterRect(at);
        return r.isValid() && inside.contains(r);
    };
    QVERIFY(shows(0));
    QVERIFY(!shows(text.size() - 1));

    Press(window_.get(), Qt::Key_End);
    QCOMPARE(edit_->CaretByte(), text.size());
    QVERIFY(shows(text.size() - 2));
    QVERIFY(!shows(0));

    Type(window_.get(), "xyz");
    QCOMPARE(edit_->Content().Size(), text.size() + 3);
    QVERIFY(shows(text.size() + 2));

    Press(window_.get(), Qt::Key_Home);
    QVERIFY(shows(0));
    QVERIFY(!shows(text.size()));

    // Deleting at the end of a scrolled text keeps the end at the right edge.
    Press(window_.get(), Qt::Key_End);
    for (int i = 0; i < 5; ++i)
        Press(window_.get(), Qt::Key_Backspace);
    QVERIFY(shows(text.size() - 3));
}

// ---- accessibility ---------------------------------------------------------

void EditTest::accessibleText()
{
    Prepare(edit_, U("3; ^ё|𝄞 9"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(edit_);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Name), U("Результат:"));
    QVERIFY(accessible->state().editable);
    QAccessibleTextInterface* text = accessible->textInterface();
    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    QVERIFY(text != nullptr && editable != nullptr);

    // Offsets count UTF-16 units, as Qt does: ё one, the clef two.
    QCOMPARE(text->characterCount(), 8);
    QCOMPARE(text->text(0, 8), U("3; ё𝄞 9"));
    QCOMPARE(text->text(3, 6), U("ё𝄞"));
    QCOMPARE(text->cursorPosition(), 4);
    int start = 0;
    int end = 0;
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(start, 3);
    QCOMPARE(end, 4);
    QCOMPARE(text->textAtOffset(0, QAccessible::WordBoundary, &start, &end), U("3"));
    QCOMPARE(text->textAtOffset(4, QAccessible::CharBoundary, &start, &end), U("𝄞"));
    QCOMPARE(end - start, 2);

    // Changes from outside edit the text as typing would.
    editable->replaceText(0, text->characterCount(), U("10"));
    QCOMPARE(edit_->Content().Bytes(), std::string("10"));
    editable->insertText(2, U("05"));
    QCOMPARE(edit_->Content().Bytes(), std::string("1005"));
    editable->deleteText(0, 1);
    QCOMPARE(edit_->Content().Bytes(), std::string("005"));
    text->setSelection(0, 1, 3);
    QCOMPARE(Marked(*edit_), QString("0^05|"));

    // A line of a huge text comes as a window around the offset.
    const std::string huge = Repeat("3; ", 3000000);
    edit_->SetContent(text::EditText(huge));
    QCOMPARE(text->characterCount(), static_cast<int>(huge.size()));
    QCOMPARE(text->text(static_cast<int>(huge.size()) - 3, static_cast<int>(huge.size())), U("3; "));
    const QString line = text->textAtOffset(4500000, QAccessible::LineBoundary, &start, &end);
    QVERIFY(line.size() < 2000000);
    QVERIFY(start <= 4500000 && 4500000 < end);
    QCOMPARE(line.size(), end - start);
}

// An answer kept as its generator and the same bytes stored, side by side
// through the same keys: moves, word moves, selections, typing and erasing
// that split the generated piece, cut, copy and paste, undo; what assistive
// technology reads at the caret.
void EditTest::generatedTextActsAsItsBytes()
{
    const auto answer = std::make_shared<search::MultiplesOfThreeGenerator>(1, 400000);
    edit_->SetContent(text::EditText(answer));
    QCOMPARE(EditTextPeer::GeneratedPieceCount(edit_->Content()), 1u);
    other_->SetContent(text::EditText(reference::MultiplesText(1, 400000)));
    QCOMPARE(edit_->Content().Bytes(), other_->Content().Bytes());

    struct Step {
        Qt::Key key{};
        Qt::KeyboardModifiers modifiers;
    };
    const Step steps[] = {{Qt::Key_End, Qt::NoModifier},
                          {Qt::Key_Home, Qt::NoModifier},
                          {Qt::Key_Right, Qt::NoModifier},
                          {Qt::Key_Left, Qt::NoModifier},
                          {Qt::Key_Right, Qt::ControlModifier},
                          {Qt::Key_Left, Qt::ControlModifier},
                          {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier},
                          {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier},
                          {Qt::Key_End, Qt::ShiftModifier},
                          {Qt::Key_Backspace, Qt::NoModifier},
                          {Qt::Key_Delete, Qt::NoModifier},
                          {Qt::Key_Z, Qt::ControlModifier},
                          {Qt::Key_C, Qt::ControlModifier},
                          {Qt::Key_V, Qt::ControlModifier},
                          {Qt::Key_X, Qt::ControlModifier},
                          {Qt::Key_7, Qt::NoModifier}};
    std::mt19937 random(7);
    for (int i = 0; i < 120; ++i) {
        const Step& step = steps[random() % std::size(steps)];
        // Somewhere in the text first, as a click would put the caret.
        const std::size_t at = random() % (other_->Content().Size() + 1);
        // Each edit's state straight after its key: the other one taking
        // the focus next ends its selection.
        std::vector<std::tuple<std::size_t, std::size_t, std::size_t, int, QString>> states;
        for (TEdit* edit : {edit_, other_}) {
            edit->setFocus();
            edit->SetSelectionBytes(at, at);
            QTest::keyClick(edit, step.key, step.modifiers);
            QAccessibleTextInterface* const text = QAccessible::queryAccessibleInterface(edit)->textInterface();
            const int caret = text->cursorPosition();
            int start = 0;
            int end = 0;
            states.emplace_back(edit->CaretByte(), edit->AnchorByte(), edit->Content().Size(), caret,
                                text->textAtOffset(caret, QAccessible::WordBoundary, &start, &end));
        }
        QVERIFY2(states[0] == states[1],
                 qPrintable(QStringLiteral("step %1, key %2 at %3").arg(i).arg(step.key).arg(at)));
    }
    QCOMPARE(edit_->Content().Bytes(), other_->Content().Bytes());
    // Edits split the answer; its pieces are still produced, not stored.
    QVERIFY(EditTextPeer::GeneratedPieceCount(edit_->Content()) >= 1);
    edit_->repaint();
}

QTEST_MAIN(EditTest)
#include "EditTest.moc"
