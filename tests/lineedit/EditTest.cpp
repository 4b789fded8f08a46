// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The one-line edit as a person uses it: caret and selection by keyboard and
// mouse, dragging past its ends, leaving it, typing and erasing, undo, the
// clipboard and the primary selection, the context menu, input methods,
// sideways scrolling on long texts, and what assistive technology reads and
// changes through its interface.
#include "lineedit/Edit.h"
#include "lineedit/EditQString.h"
#include "lineedit/EditServices.h"
#include "search/MultiplesText.h"
#include "support/EditTextPeer.h"
#include "support/QtInput.h"
#include "support/Reference.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace test_support;

namespace {

QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// An edit's state written as its text with '|' at the caret and '^' at the
// anchor when something is selected: "ab^cd|" has "cd" selected.
struct State {
    std::string Text;
    std::size_t Caret = 0;
    std::size_t Anchor = 0;
};

State Parse(const QString& marked)
{
    State state;
    bool anchorSeen = false;
    for (const char c : marked.toStdString()) {
        if (c == '|') {
            state.Caret = state.Text.size();
        } else if (c == '^') {
            state.Anchor = state.Text.size();
            anchorSeen = true;
        } else {
            state.Text += c;
        }
    }
    if (!anchorSeen)
        state.Anchor = state.Caret;
    return state;
}

QString Marked(const TEdit& edit)
{
    const std::string text = edit.content().Str();
    const std::size_t caret = edit.caretByte();
    const std::size_t anchor = edit.anchorByte();
    std::string out;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at == anchor && anchor != caret)
            out += '^';
        if (at == caret)
            out += '|';
        if (at < text.size())
            out += text[at];
    }
    return QString::fromStdString(out);
}

void Prepare(TEdit* edit, const QString& marked)
{
    const State state = Parse(marked);
    edit->setContent(EditText(state.Text));
    edit->setFocus(Qt::OtherFocusReason);
    edit->setSelectionBytes(state.Anchor, state.Caret);
}

// Keys as "Shift+Left", "Ctrl+Backspace", "x", "ж": a key name with
// modifiers, or a text a keyboard layout types.
void PressKeys(QWidget* window, const QStringList& keys)
{
    for (const QString& key : keys) {
        const QKeySequence sequence = QKeySequence::fromString(key);
        if (key.size() == 1 && key.at(0).unicode() >= 128) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
            QApplication::sendEvent(QApplication::focusWidget(), &press);
        } else if (key == "Space") {
            QTest::keyClick(window->windowHandle(), Qt::Key_Space);
        } else {
            const QKeyCombination combination = sequence[0];
            const Qt::Key k = combination.key();
            if (key.size() == 1)
                QTest::keyClick(window->windowHandle(), key.at(0).toLatin1());
            else
                QTest::keyClick(window->windowHandle(), k, combination.keyboardModifiers());
        }
    }
}

// The middle of the character at byte `at`, in the edit's own coordinates.
QPoint PointAt(const TEdit* edit, std::size_t at, int dx = 0)
{
    const QRect r = edit->characterRect(at);
    return edit->mapFromGlobal(r.topLeft()) + QPoint(dx, r.height() / 2);
}

std::string Repeat(const std::string& piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Opens the edit's context menu with a right click, as a person does, and
// runs `whileUp` with the menu while it is up. Escape closes it afterwards
// unless `whileUp` chose an action. False when no menu came up.
bool WithContextMenu(TEdit* edit, const std::function<void(QMenu*)>& whileUp)
{
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || !menu->isVisible())
            return;
        poll.stop();
        seen = true;
        whileUp(menu);
        if (menu->isVisible())
            QTest::keyClick(menu, Qt::Key_Escape);
    });
    poll.start();
    QTest::mouseClick(edit, Qt::RightButton, {}, QPoint(edit->width() / 2, edit->height() / 2));
    return seen;
}

QAction* ActionNamed(QMenu* menu, const QString& caption)
{
    for (QAction* action : menu->actions())
        if (action->text() == caption)
            return action;
    return nullptr;
}

} // namespace

class EditTest : public QObject {
    Q_OBJECT

private slots:
    // As the application does before it makes any edit.
    void initTestCase() { StartEditServices(); }
    void init();
    void cleanup();

    void keys_data();
    void keys();
    void undoIsOneStepAndToggles();
    void mouse();
    void draggingPastAnEndScrollsBySteps_data();
    void draggingPastAnEndScrollsBySteps();
    void draggingEndsWhenAPopupTakesTheRelease();
    void leavingForAnotherControlEndsTheSelection_data();
    void leavingForAnotherControlEndsTheSelection();
    void clipboard();
    void pastingKeepsTheFirstLine();
    void pastingNothingOverASelectionDeletesIt_data();
    void pastingNothingOverASelectionDeletesIt();
    void middleClickPastesThePrimarySelection();
    void contextMenu();
    void selectAllIsOfferedUnlessAllIsSelected_data();
    void selectAllIsOfferedUnlessAllIsSelected();
    void inputMethod();
    void inputMethodPositions_data();
    void inputMethodPositions();
    void inputMethodReplacements_data();
    void inputMethodReplacements();
    void longTextsScrollToTheCaret();
    void accessibleText();
    void generatedTextActsAsItsBytes();

private:
    // A window of its own with the edit under test and another one for the
    // focus to go to, in the font and at the sizes forms give them.
    std::unique_ptr<QWidget> window_;
    TEdit* edit_ = nullptr;
    TEdit* other_ = nullptr;
};

void EditTest::init()
{
    window_ = std::make_unique<QWidget>();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    window_->setFont(font);
    window_->resize(201, 169);
    other_ = new TEdit(window_.get());
    other_->setGeometry(72, 8, 121, 21);
    edit_ = new TEdit(window_.get());
    edit_->setGeometry(8, 136, 185, 21);
    edit_->setAccessibleName(U("Результат:"));
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    QGuiApplication::clipboard()->clear();
}

void EditTest::cleanup()
{
    window_.reset();
}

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
    QCOMPARE(edit_->content().Str(), std::string());
    Press(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Marked(*edit_), QString("^12345|"));

    // A new text from the program leaves nothing to undo.
    edit_->setContent(EditText("7"));
    QVERIFY(!edit_->isUndoAvailable());
    Press(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit_->content().Str(), std::string("7"));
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
    QMouseEvent move(QEvent::MouseMove, PointAt(edit_, 5, -2), edit_->mapToGlobal(PointAt(edit_, 5, -2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit_, &move);
    QTest::mouseRelease(edit_, Qt::LeftButton, {}, PointAt(edit_, 5, -2));
    QCOMPARE(Marked(*edit_), U("^12 34|5 ёж"));

    // A double click selects the word under it.
    QTest::mouseDClick(edit_, Qt::LeftButton, {}, PointAt(edit_, 4));
    QCOMPARE(Marked(*edit_), U("12 ^345| ёж"));
    QTest::mouseDClick(edit_, Qt::LeftButton, {}, PointAt(edit_, 9));
    QCOMPARE(Marked(*edit_), U("12 345 ^ёж|"));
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
    const EditText& content = edit_->content();
    edit_->setContent(EditText(Repeat("ж𝄞 3; ", 200)));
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
    const std::size_t pressed = edit_->caretByte();
    QCOMPARE(edit_->anchorByte(), pressed);
    std::vector<std::size_t> carets{pressed};
    QObject watch;
    connect(edit_, &TEdit::cursorPositionChanged, &watch, [&] { carets.push_back(edit_->caretByte()); });

    // Held past the end with the mouse still, the selection grows by one
    // character at a time on the edit's own timer, and the view follows.
    QTest::mouseMove(edit_, outside);
    QTRY_VERIFY(carets.size() > 10);
    for (std::size_t i = 1; i < carets.size(); ++i)
        QCOMPARE(carets[i], step(carets[i - 1]));
    QVERIFY(field.contains(edit_->characterRect(passed(edit_->caretByte()))));
    QCOMPARE(edit_->anchorByte(), pressed);

    // Back over the text the caret follows the mouse, and the steps stop.
    QTest::mouseMove(edit_, inside);
    const std::size_t over = edit_->caretByte();
    QCOMPARE(over, edit_->positionAt(inside));
    QTest::qWait(300);
    QCOMPARE(edit_->caretByte(), over);

    // Out again they go on; released there, they stop for good and the
    // selection stays.
    QTest::mouseMove(edit_, outside);
    const std::size_t threeOn = step(step(step(over)));
    QTRY_VERIFY(leftwards ? edit_->caretByte() <= threeOn : edit_->caretByte() >= threeOn);
    QTest::mouseRelease(edit_, Qt::LeftButton, {}, outside);
    const std::size_t released = edit_->caretByte();
    QTest::qWait(300);
    QCOMPARE(edit_->caretByte(), released);
    QCOMPARE(edit_->anchorByte(), pressed);
    QVERIFY(field.contains(edit_->characterRect(passed(released))));
}

void EditTest::draggingEndsWhenAPopupTakesTheRelease()
{
    edit_->setContent(EditText(Repeat("3; ", 400)));
    edit_->setFocus(Qt::OtherFocusReason);
    const QPoint inside(edit_->width() / 2, edit_->height() / 2);
    const QPoint outside(edit_->width() + 2, inside.y());
    QTest::mousePress(edit_, Qt::LeftButton, {}, inside);
    const std::size_t pressed = edit_->caretByte();
    QTest::mouseMove(edit_, outside);
    QTRY_VERIFY(edit_->caretByte() > pressed + 3);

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
    const std::size_t released = edit_->caretByte();
    QTest::qWait(300);
    QCOMPARE(edit_->caretByte(), released);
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
    other_->setContent(EditText("12"));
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
        QTRY_COMPARE(QApplication::focusWidget(), edit_);
    } else if (way == "disable") {
        edit_->setEnabled(false);
        QVERIFY(!edit_->hasFocus());
    }
    QCOMPARE(Marked(*edit_), after);
    // The other edit, entered from the keyboard, has its text selected.
    if (way == "tab" || way == "backtab")
        QCOMPARE(Marked(*other_), QString("^12|"));
}

// ---- clipboard -------------------------------------------------------------

void EditTest::clipboard()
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
    edit_->setContent(EditText(large));
    Press(window_.get(), Qt::Key_A, Qt::ControlModifier);
    Press(window_.get(), Qt::Key_C, Qt::ControlModifier);
    const QByteArray offered = clipboard->mimeData()->data("text/plain");
    QCOMPARE(offered.size(), qsizetype(large.size()));
    QVERIFY(lineedit::ViewOf(offered) == large);
    // Pasting it back into a bound takes it over whole.
    other_->setFocus(Qt::OtherFocusReason);
    Press(window_.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(other_->content().Size(), large.size());
}

void EditTest::pastingKeepsTheFirstLine()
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
void EditTest::pastingNothingOverASelectionDeletesIt_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("after");
    QTest::newRow("cleared") << "a^bc|d" << true << QString() << "a|d";
    QTest::newRow("empty text") << "a|bc^d" << false << QString() << "a|d";
    QTest::newRow("first line empty") << "a^bc|d" << false << "\n12" << "a|d";
    QTest::newRow("first line empty, CR LF") << "^abcd|" << false << "\r\n12" << "|";
    QTest::newRow("nothing selected: nothing changes") << "ab|cd" << false << "\n12" << "ab|cd";
}

void EditTest::pastingNothingOverASelectionDeletesIt()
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

void EditTest::middleClickPastesThePrimarySelection()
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
    other_->setContent(EditText("ab"));
    QTest::mouseClick(other_, Qt::MiddleButton, {}, PointAt(other_, 1, -1));
    QCOMPARE(Marked(*other_), U("a123жук45|b"));
}

// ---- context menu ----------------------------------------------------------

void EditTest::contextMenu()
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
            captions << action->text() + (action->shortcut().isEmpty() ? QString() : "\t" + action->shortcut().toString());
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

    QCOMPARE(captions, (QStringList{U("&Отменить\tCtrl+Z"), U("Вы&резать\tCtrl+X"), U("&Копировать\tCtrl+C"),
                                    U("Вст&авить\tCtrl+V"), U("&Удалить"), U("Выделить &все\tCtrl+A")}));
    // Nothing to undo or paste yet; a selection to cut, copy and delete.
    QCOMPARE(enabled, (QList<bool>{false, true, true, false, true, true}));
    QCOMPARE(Marked(*edit_), QString("ab|"));
}

void EditTest::selectAllIsOfferedUnlessAllIsSelected_data()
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

void EditTest::selectAllIsOfferedUnlessAllIsSelected()
{
    QFETCH(QString, before);
    QFETCH(bool, enabled);
    Prepare(edit_, before);
    std::optional<bool> offered;
    QVERIFY(WithContextMenu(edit_, [&](QMenu* menu) {
        QAction* selectAll = ActionNamed(menu, U("Выделить &все"));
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

// ---- input methods ---------------------------------------------------------

void EditTest::inputMethod()
{
    Prepare(edit_, "1|2");
    // A composition in progress shows but is not part of the text.
    QInputMethodEvent compose(U("пр"), {});
    QApplication::sendEvent(edit_, &compose);
    QCOMPARE(Marked(*edit_), QString("1|2"));
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(U("привет"));
    QApplication::sendEvent(edit_, &commit);
    QCOMPARE(Marked(*edit_), U("1привет|2"));
    // A replacement relative to the caret: the input method corrects the
    // last two characters.
    QInputMethodEvent correct(QString(), {});
    correct.setCommitString(U("ЕТ"), -2, 2);
    QApplication::sendEvent(edit_, &correct);
    QCOMPARE(Marked(*edit_), U("1привЕТ|2"));
    // Queries see the text around the caret.
    QCOMPARE(edit_->inputMethodQuery(Qt::ImSurroundingText).toString(), U("1привЕТ2"));
    QCOMPARE(edit_->inputMethodQuery(Qt::ImCursorPosition).toInt(), 7);
}

void EditTest::inputMethodPositions_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qsizetype>("anchor");  // bytes
    QTest::addColumn<qsizetype>("caret");
    QTest::addColumn<int>("anchorUnits");  // UTF-16 units into the context
    QTest::addColumn<int>("caretUnits");

    const auto bytes = [](const std::string& text) { return QByteArray::fromStdString(text); };
    QTest::newRow("ascii") << QByteArray("abcd") << qsizetype(1) << qsizetype(3) << 1 << 3;
    QTest::newRow("caret before the anchor") << QByteArray("abcd") << qsizetype(3) << qsizetype(1) << 3 << 1;
    QTest::newRow("cyrillic before") << bytes("жжёx") << qsizetype(2) << qsizetype(6) << 1 << 3;
    QTest::newRow("four-byte characters before") << bytes("a𝄞b𝄞c") << qsizetype(1) << qsizetype(10) << 1 << 6;
    QTest::newRow("four-byte characters, backwards") << bytes("a𝄞b𝄞c") << qsizetype(10) << qsizetype(5) << 6 << 3;
    // Beyond the 1024 bytes of context the positions count from the start
    // of the context, half of it before the caret.
    QTest::newRow("long ascii") << bytes(Repeat("3; ", 1000)) << qsizetype(1800) << qsizetype(2000) << 312 << 512;
    // 512 bytes before the caret is inside a character: the context starts
    // at its start.
    QTest::newRow("long, three-byte characters") << bytes(Repeat("€", 1000)) << qsizetype(2100) << qsizetype(2400)
                                                 << 71 << 171;
    QTest::newRow("long, cyrillic and four-byte") << bytes(Repeat("ж𝄞", 500)) << qsizetype(2280) << qsizetype(2400)
                                                  << 197 << 257;
    QTest::newRow("long, caret near the start") << bytes(Repeat("ж", 1000)) << qsizetype(600) << qsizetype(200)
                                                << 300 << 100;
    // An anchor beyond the context is at its nearer end.
    QTest::newRow("anchor before the context") << bytes(Repeat("3; ", 1000)) << qsizetype(0) << qsizetype(2000) << 0
                                               << 512;
    QTest::newRow("anchor after the context") << bytes(Repeat("3; ", 1000)) << qsizetype(3000) << qsizetype(1000)
                                              << 1024 << 512;
}

void EditTest::inputMethodPositions()
{
    QFETCH(QByteArray, text);
    QFETCH(qsizetype, anchor);
    QFETCH(qsizetype, caret);
    QFETCH(int, anchorUnits);
    QFETCH(int, caretUnits);
    edit_->setContent(EditText(text.toStdString()));
    edit_->setSelectionBytes(static_cast<std::size_t>(anchor), static_cast<std::size_t>(caret));
    QCOMPARE(edit_->anchorByte(), static_cast<std::size_t>(anchor));
    QCOMPARE(edit_->caretByte(), static_cast<std::size_t>(caret));

    QCOMPARE(edit_->inputMethodQuery(Qt::ImAnchorPosition).toInt(), anchorUnits);
    QCOMPARE(edit_->inputMethodQuery(Qt::ImCursorPosition).toInt(), caretUnits);
    // The positions index the surrounding text the same query gives: what
    // comes before them there is the text before the caret and the anchor.
    const QString surrounding = edit_->inputMethodQuery(Qt::ImSurroundingText).toString();
    QVERIFY(surrounding.size() >= std::max(anchorUnits, caretUnits));
    const QByteArray beforeCaret = surrounding.left(caretUnits).toUtf8();
    QVERIFY(text.left(caret).endsWith(beforeCaret));
    QCOMPARE(edit_->inputMethodQuery(Qt::ImTextBeforeCursor).toString(), surrounding.left(caretUnits));
    const qsizetype contextStart = caret - beforeCaret.size();
    const qsizetype contextEnd = contextStart + surrounding.toUtf8().size();
    if (anchor >= contextStart && anchor <= contextEnd)
        QCOMPARE(surrounding.left(anchorUnits).toUtf8(), text.mid(contextStart, anchor - contextStart));
}

// Replacements relative to the caret with what the input method commits,
// empty or not: an on-screen keyboard's backspace over a selection replaces
// the selection with nothing.
void EditTest::inputMethodReplacements_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replaceFrom");  // characters from the caret
    QTest::addColumn<int>("replaceLength");
    QTest::addColumn<QString>("after");
    QTest::newRow("empty over the selection before the caret") << "a^bc|d" << "" << -2 << 2 << "a|d";
    QTest::newRow("empty over the selection after the caret") << "a|bc^d" << "" << 0 << 2 << "a|d";
    QTest::newRow("empty over a cyrillic selection") << U("ж^жё|ж") << "" << -2 << 2 << U("ж|ж");
    QTest::newRow("empty over the character before: backspace") << "ab|cd" << "" << -1 << 1 << "a|cd";
    QTest::newRow("a text over the selection") << "a^bc|d" << "x" << -2 << 2 << "ax|d";
    QTest::newRow("nothing to replace, nothing committed") << "a^bc|d" << "" << 0 << 0 << "a^bc|d";
}

void EditTest::inputMethodReplacements()
{
    QFETCH(QString, before);
    QFETCH(QString, commit);
    QFETCH(int, replaceFrom);
    QFETCH(int, replaceLength);
    QFETCH(QString, after);
    Prepare(edit_, before);
    QInputMethodEvent event(QString(), {});
    event.setCommitString(commit, replaceFrom, replaceLength);
    QApplication::sendEvent(edit_, &event);
    QCOMPARE(Marked(*edit_), after);
}

// ---- long texts ------------------------------------------------------------

void EditTest::longTextsScrollToTheCaret()
{
    const std::string text = Repeat("3; ", 2000000);
    edit_->setContent(EditText(text));
    edit_->setFocus(Qt::OtherFocusReason);
    const QRect inside = QRect(edit_->mapToGlobal(QPoint(0, 0)), edit_->size());
    const auto shows = [&](std::size_t at) {
        const QRect r = edit_->characterRect(at);
        return r.isValid() && inside.contains(r);
    };
    QVERIFY(shows(0));
    QVERIFY(!shows(text.size() - 1));

    Press(window_.get(), Qt::Key_End);
    QCOMPARE(edit_->caretByte(), text.size());
    QVERIFY(shows(text.size() - 2));
    QVERIFY(!shows(0));

    Type(window_.get(), "xyz");
    QCOMPARE(edit_->content().Size(), text.size() + 3);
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
    QCOMPARE(edit_->content().Str(), std::string("10"));
    editable->insertText(2, U("05"));
    QCOMPARE(edit_->content().Str(), std::string("1005"));
    editable->deleteText(0, 1);
    QCOMPARE(edit_->content().Str(), std::string("005"));
    text->setSelection(0, 1, 3);
    QCOMPARE(Marked(*edit_), QString("0^05|"));

    // A line of a huge text comes as a window around the offset.
    const std::string huge = Repeat("3; ", 3000000);
    edit_->setContent(EditText(huge));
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
    const auto answer = std::make_shared<MultiplesOfThreeGenerator>(1, 400000);
    edit_->setContent(EditText(answer));
    QCOMPARE(EditTextPeer::GeneratedPieceCount(edit_->content()), 1u);
    other_->setContent(EditText(reference::MultiplesText(1, 400000)));
    QCOMPARE(edit_->content().Str(), other_->content().Str());

    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Step steps[] = {
        {Qt::Key_End, Qt::NoModifier},        {Qt::Key_Home, Qt::NoModifier},
        {Qt::Key_Right, Qt::NoModifier},      {Qt::Key_Left, Qt::NoModifier},
        {Qt::Key_Right, Qt::ControlModifier}, {Qt::Key_Left, Qt::ControlModifier},
        {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_End, Qt::ShiftModifier},     {Qt::Key_Backspace, Qt::NoModifier},
        {Qt::Key_Delete, Qt::NoModifier},     {Qt::Key_Z, Qt::ControlModifier},
        {Qt::Key_C, Qt::ControlModifier},     {Qt::Key_V, Qt::ControlModifier},
        {Qt::Key_X, Qt::ControlModifier},     {Qt::Key_7, Qt::NoModifier}};
    std::mt19937 random(7);
    for (int i = 0; i < 120; ++i) {
        const Step& step = steps[random() % std::size(steps)];
        // Somewhere in the text first, as a click would put the caret.
        const std::size_t at = random() % (other_->content().Size() + 1);
        // Each edit's state straight after its key: the other one taking
        // the focus next ends its selection.
        std::vector<std::tuple<std::size_t, std::size_t, std::size_t, int, QString>> states;
        for (TEdit* edit : {edit_, other_}) {
            edit->setFocus();
            edit->setSelectionBytes(at, at);
            QTest::keyClick(edit, step.key, step.modifiers);
            QAccessibleTextInterface* const text = QAccessible::queryAccessibleInterface(edit)->textInterface();
            const int caret = text->cursorPosition();
            int start = 0;
            int end = 0;
            states.emplace_back(edit->caretByte(), edit->anchorByte(), edit->content().Size(), caret,
                                text->textAtOffset(caret, QAccessible::WordBoundary, &start, &end));
        }
        QVERIFY2(states[0] == states[1], qPrintable(QStringLiteral("step %1, key %2 at %3").arg(i).arg(step.key).arg(at)));
    }
    QCOMPARE(edit_->content().Str(), other_->content().Str());
    // Edits split the answer; its pieces are still produced, not stored.
    QVERIFY(EditTextPeer::GeneratedPieceCount(edit_->content()) >= 1);
    edit_->repaint();
}

QTEST_MAIN(EditTest)
#include "EditTest.moc"
