// The one-line edit as a person uses it: caret and selection by keyboard and
// mouse, typing and erasing, undo, the clipboard, the context menu, input
// methods, sideways scrolling on long texts, and what assistive technology
// reads and changes through its interface.
#include "Edit.h"
#include "QtInput.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>

#include <string>
#include <vector>

using namespace testing;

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
    const std::string text = edit.Text();
    const std::size_t caret = edit.CaretByte();
    const std::size_t anchor = edit.AnchorByte();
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
    edit->SetText(state.Text);
    edit->setFocus(Qt::OtherFocusReason);
    edit->SetSelectionBytes(state.Anchor, state.Caret);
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
    const QRect r = edit->CharacterRect(at);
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

} // namespace

class EditTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void keys_data();
    void keys();
    void undoIsOneStepAndToggles();
    void mouse();
    void clipboard();
    void pastingKeepsTheFirstLine();
    void contextMenu();
    void inputMethod();
    void longTextsScrollToTheCaret();
    void accessibleText();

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
    QCOMPARE(edit_->Text(), std::string());
    Press(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Marked(*edit_), QString("^12345|"));

    // A new text from the program leaves nothing to undo.
    edit_->SetText("7");
    QVERIFY(!edit_->isUndoAvailable());
    Press(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(edit_->Text(), std::string("7"));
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
    edit_->SetText(large);
    Press(window_.get(), Qt::Key_A, Qt::ControlModifier);
    Press(window_.get(), Qt::Key_C, Qt::ControlModifier);
    const QByteArray offered = clipboard->mimeData()->data("text/plain");
    QCOMPARE(offered.size(), qsizetype(large.size()));
    QVERIFY(std::string_view(offered.constData(), static_cast<std::size_t>(offered.size())) == large);
    // Pasting it back into a bound takes it over whole.
    other_->setFocus(Qt::OtherFocusReason);
    Press(window_.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(other_->Size(), large.size());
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

// ---- long texts ------------------------------------------------------------

void EditTest::longTextsScrollToTheCaret()
{
    const std::string text = Repeat("3; ", 2000000);
    edit_->SetText(text);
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
    QCOMPARE(edit_->Size(), text.size() + 3);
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
    QCOMPARE(edit_->Text(), std::string("10"));
    editable->insertText(2, U("05"));
    QCOMPARE(edit_->Text(), std::string("1005"));
    editable->deleteText(0, 1);
    QCOMPARE(edit_->Text(), std::string("005"));
    text->setSelection(0, 1, 3);
    QCOMPARE(Marked(*edit_), QString("0^05|"));

    // A line of a huge text comes as a window around the offset.
    const std::string huge = Repeat("3; ", 3000000);
    edit_->SetText(huge);
    QCOMPARE(text->characterCount(), static_cast<int>(huge.size()));
    QCOMPARE(text->text(static_cast<int>(huge.size()) - 3, static_cast<int>(huge.size())), U("3; "));
    const QString line = text->textAtOffset(4500000, QAccessible::LineBoundary, &start, &end);
    QVERIFY(line.size() < 2000000);
    QVERIFY(start <= 4500000 && 4500000 < end);
    QCOMPARE(line.size(), end - start);
}

QTEST_MAIN(EditTest)
#include "EditTest.moc"
