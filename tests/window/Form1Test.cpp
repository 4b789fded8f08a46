// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The main window's layout, focus and keyboard, and the search.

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

// Qt Test calls this before each test function and again before each of its data rows, so every
// row starts with a new form. A failed check here makes Qt Test skip that row. The tests need the
// window active, since they send keys to it and ask the application which widget has the focus.
void Form1Test::init()
{
    form_ = ShowForm1();
    QVERIFY(form_->isActiveWindow());
}

// Runs after a row even when a failed check has returned early from it. Without the reset, the
// assignment in init would show the next form while the old one still exists, and two windows
// could compete for activation.
void Form1Test::cleanup()
{
    form_.reset();
}

// ---- layout ---------------------------------------------------------------

void Form1Test::layout_data()
{
    // The name is used twice by layout: to find the child and as a key into its map of published
    // fields. A new row therefore needs an entry in that map too.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    // At 96 DPI the stored layout applies unscaled; labels take the width of
    // their caption in the substituted font, edits the font's height plus 8.
    QTest::newRow("Label1") << "Label1" << QRect(8, 8, 63, 13) << U("Введите а:");
    QTest::newRow("Label2") << "Label2" << QRect(8, 40, 63, 13) << U("Введите b:");
    QTest::newRow("Label3") << "Label3" << QRect(8, 120, 63, 13) << U("Результат:");
    // The height 21 is the labels' 13 plus 8. The null string stands for an empty edit, as QString
    // compares null and empty as equal.
    QTest::newRow("Edit1") << "Edit1" << QRect(72, 8, 121, 21) << QString();
    QTest::newRow("Edit2") << "Edit2" << QRect(72, 40, 121, 21) << QString();
    QTest::newRow("Button1") << "Button1" << QRect(64, 80, 75, 25) << U("Найти");
    // Its corner, 8 + 185 = 193 and 136 + 21 = 157, is exactly the client area's size in
    // windowFrameAndTitle.
    QTest::newRow("Edit3") << "Edit3" << QRect(8, 136, 185, 21) << QString();
}

void Form1Test::layout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    auto* control = form_->ClientArea()->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    // findChild searches at any depth, so this check is what proves the control a direct child;
    // only then is its geometry in client area coordinates.
    QCOMPARE(control->parentWidget(), form_->ClientArea());
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->font().family(), U("DejaVu Sans"));
    QCOMPARE(control->font().pixelSize(), 11);
    // qobject_cast gives null for another class, so the chain finds the branch that fits and a
    // control of any other class fails the row.
    if (auto* label = qobject_cast<QLabel*>(control))
        QCOMPARE(label->text(), text);
    else if (auto* edit = qobject_cast<TEdit*>(control)) {
        QCOMPARE(edit->text(), text);
    } else if (auto* button = qobject_cast<QPushButton*>(control))
        QCOMPARE(button->text(), text);
    else
        QFAIL("a control of an unexpected class");

    // The published fields point at the controls of their names.
    const std::map<QString, QWidget*> published{
        {"Label1", form_->Label1},   {"Label2", form_->Label2}, {"Edit1", form_->Edit1},  {"Edit2", form_->Edit2},
        {"Button1", form_->Button1}, {"Edit3", form_->Edit3},   {"Label3", form_->Label3}};
    // The lookup with at() throws for a name that is not in the map, instead of adding a null
    // entry as operator[] would.
    QCOMPARE(published.at(name), control);
}

void Form1Test::windowFrameAndTitle()
{
    QCOMPARE(form_->windowTitle(), U("Form1"));
    QCOMPARE(form_->windowHandle()->title(), U("Form1"));
    // The stored 217 x 208 includes a frame of 8 px and a title bar of 31 px.
    QCOMPARE(form_->size(), QSize(201, 169));
    QCOMPARE(form_->frameGeometry().topLeft(), QPoint(192, 125));
    // The window's own size above is the stored one less its frame: 217 - 2 * 8 = 201 and 208 - 31
    // - 8 = 169. The client area is smaller again, by 8 and 12.
    QCOMPARE(form_->ClientArea()->size(), QSize(193, 157));
    const Qt::WindowFlags flags = form_->windowHandle()->flags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QCOMPARE(form_->windowState(), Qt::WindowNoState);
    // With no minimum the window can be made smaller than its content, as keysThatDoNothing does
    // to bring up the scroll bars.
    QCOMPARE(form_->minimumSize(), QSize(0, 0));
    QVERIFY(!form_->horizontalScrollBar()->isVisible());
    QVERIFY(!form_->verticalScrollBar()->isVisible());
}

void Form1Test::accessibleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    QTest::addColumn<int>("role");
    // An edit has no caption of its own: the name expected is the caption of the label that
    // belongs to it, the same text as in layout_data.
    QTest::newRow("Edit1") << "Edit1" << U("Введите а:") << int(QAccessible::EditableText);
    QTest::newRow("Edit2") << "Edit2" << U("Введите b:") << int(QAccessible::EditableText);
    QTest::newRow("Edit3") << "Edit3" << U("Результат:") << int(QAccessible::EditableText);
    QTest::newRow("Button1") << "Button1" << U("Найти") << int(QAccessible::Button);
    QTest::newRow("Form1") << QString() << U("Form1") << int(QAccessible::Client);
}

void Form1Test::accessibleNames()
{
    QFETCH(QString, name);
    QFETCH(QString, accessibleName);
    QFETCH(int, role);
    // An empty name picks the form itself, which findChild could not return because it looks only
    // among descendants.
    QWidget* widget = name.isEmpty() ? form_.get() : form_->findChild<QWidget*>(name);
    QVERIFY(widget != nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
    if (!name.isEmpty())
        QCOMPARE(int(accessible->role()), role);
}

// ---- focus and keyboard ---------------------------------------------------

void Form1Test::startsWithEmptyEditsAndFocusInEdit1()
{
    // Other tests build on this start: buttonClicks types its first bound without setting the
    // focus, and tabCycles expects Edit2 after one Tab.
    QCOMPARE(QApplication::focusWidget(), form_->Edit1);
    QCOMPARE(form_->Edit1->Content().Bytes(), std::string());
    QCOMPARE(form_->Edit2->Content().Bytes(), std::string());
    QCOMPARE(form_->Edit3->Content().Bytes(), std::string());
    for (QLabel* label : {static_cast<QLabel*>(form_->Label1), static_cast<QLabel*>(form_->Label2),
                          static_cast<QLabel*>(form_->Label3)})
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
}

void Form1Test::tabCycles_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QStringList>("order");
    // Four steps lead back to Edit1; the fifth shows that the cycle goes on from there.
    QTest::newRow("Tab") << int(Qt::NoModifier) << QStringList{"Edit2", "Button1", "Edit3", "Edit1", "Edit2"};
    QTest::newRow("Shift+Tab") << int(Qt::ShiftModifier) << QStringList{"Edit3", "Button1", "Edit2", "Edit1", "Edit3"};
}

void Form1Test::tabCycles()
{
    QFETCH(int, modifiers);
    QFETCH(QStringList, order);
    for (const QString& expected : order) {
        // Qt reports Shift+Tab as a key of its own, Key_Backtab, with the Shift modifier still
        // set, so both have to be sent.
        Press(form_.get(), modifiers != 0 ? Qt::Key_Backtab : Qt::Key_Tab, Qt::KeyboardModifiers(modifiers));
        QVERIFY(QApplication::focusWidget() != nullptr);
        QCOMPARE(QApplication::focusWidget()->objectName(), expected);
    }
}

void Form1Test::enteringFromKeyboardSelectsAllClickingDoesNot()
{
    form_->Edit2->SetContent(text::EditText("123"));
    form_->Edit3->SetContent(text::EditText("abc"));

    Press(form_.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->Edit2);
    QCOMPARE(form_->Edit2->selectedText(), U("123"));

    Press(form_.get(), Qt::Key_Tab); // Button1
    Press(form_.get(), Qt::Key_Tab); // Edit3
    QCOMPARE(form_->Edit3->selectedText(), U("abc"));
    // Two steps back, over Button1 to Edit2: entering backwards must select all as well.
    Press(form_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    Press(form_.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form_->Edit2);
    QCOMPARE(form_->Edit2->selectedText(), U("123"));

    // A click places the caret where it lands and selects nothing.
    QTest::mouseClick(form_->Edit3, Qt::LeftButton);
    // The focus was in Edit2 before the click, so the click really enters Edit3 rather than
    // landing in an edit that already has the focus.
    QCOMPARE(QApplication::focusWidget(), form_->Edit3);
    QVERIFY(!form_->Edit3->hasSelectedText());
}

void Form1Test::clickOnLabelKeepsFocus()
{
    Press(form_.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->Edit2);
    // Label1 and Label3 name edits other than Edit2, so a label that passed the focus to its edit
    // would be noticed.
    for (QLabel* label : {static_cast<QLabel*>(form_->Label1), static_cast<QLabel*>(form_->Label3)}) {
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), form_->Edit2);
    }
}

void Form1Test::keysThatDoNothing_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::newRow("Enter in Edit1") << "Edit1" << int(Qt::Key_Return);
    QTest::newRow("keypad Enter in Edit2") << "Edit2" << int(Qt::Key_Enter);
    QTest::newRow("Enter in Edit3") << "Edit3" << int(Qt::Key_Return);
    QTest::newRow("Escape in Edit1") << "Edit1" << int(Qt::Key_Escape);
    QTest::newRow("Escape on Button1") << "Button1" << int(Qt::Key_Escape);
    QTest::newRow("Page Down in Edit3") << "Edit3" << int(Qt::Key_PageDown);
}

void Form1Test::keysThatDoNothing()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    // Valid bounds, so that a search started by mistake would put "3; 6; 9; " into Edit3 and fail
    // the check that it is empty.
    form_->Edit1->SetContent(text::EditText("1"));
    form_->Edit2->SetContent(text::EditText("10"));
    form_->resize(120, 90); // with scroll bars, which keys must not move either
    auto* target = form_->findChild<QWidget*>(focus);
    target->setFocus(Qt::OtherFocusReason);
    // Read after the focus is set, because taking the focus may itself scroll the content; only
    // movement caused by the key counts.
    const int h = form_->horizontalScrollBar()->value();
    const int v = form_->verticalScrollBar()->value();
    NextBox box;

    Press(form_.get(), Qt::Key(key));
    // Keeps events running for a moment, so that a late reaction such as a box or a closing window
    // shows before the checks.
    QTest::qWait(50);

    QVERIFY(form_->isVisible());
    QVERIFY(!box.Seen);
    QCOMPARE(form_->Edit1->Content().Bytes(), std::string("1"));
    QCOMPARE(form_->Edit2->Content().Bytes(), std::string("10"));
    QCOMPARE(form_->Edit3->Content().Bytes(), std::string());
    QCOMPARE(QApplication::focusWidget(), target);
    QCOMPARE(form_->horizontalScrollBar()->value(), h);
    QCOMPARE(form_->verticalScrollBar()->value(), v);
}

// Checked in both directions: not default with the focus in Edit1, default after two Tabs, and not
// default again once a third moves on to Edit3.
void Form1Test::buttonIsDefaultExactlyWhileFocused()
{
    QVERIFY(!form_->Button1->isDefault());
    Press(form_.get(), Qt::Key_Tab);
    Press(form_.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->Button1);
    QVERIFY(form_->Button1->isDefault());
    Press(form_.get(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), form_->Edit3);
    QVERIFY(!form_->Button1->isDefault());
}

void Form1Test::buttonClicks_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("mouse click") << "mouse";
    QTest::newRow("Space") << "space";
    QTest::newRow("Enter") << "return";
    QTest::newRow("keypad Enter") << "enter";
}

void Form1Test::buttonClicks()
{
    QFETCH(QString, how);
    Type(form_.get(), "1");
    Press(form_.get(), Qt::Key_Tab);
    Type(form_.get(), "10");
    // The mouse row clicks while Edit2 still has the focus, so the last check also shows that a
    // click moves the focus to the button. The key rows must first tab to it.
    if (how == "mouse") {
        QTest::mouseClick(form_->Button1, Qt::LeftButton);
    } else {
        Press(form_.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), form_->Button1);
        Press(form_.get(), how == "space" ? Qt::Key_Space : how == "enter" ? Qt::Key_Enter : Qt::Key_Return);
    }
    // Compared without waiting: the search has to be finished when the click or key press returns.
    QCOMPARE(form_->Edit3->Content().Bytes(), std::string("3; 6; 9; "));
    QCOMPARE(QApplication::focusWidget(), form_->Button1);
}

// ---- the search -----------------------------------------------------------

void Form1Test::searchIntoEdit3_data()
{
    QTest::addColumn<QString>("lower");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("result");
    QTest::newRow("1..10") << "1"
                           << "10"
                           << "3; 6; 9; ";
    // The multiples -6, -3 and 0 lie in this range too, but only the positive ones are listed.
    QTest::newRow("-7..7") << "-7"
                           << "7"
                           << "3; 6; ";
    QTest::newRow("10..11, none") << "10"
                                  << "11"
                                  << "";
    // Both prefixes, $ and 0x, mean hexadecimal, and leading blanks are skipped. 0x0C is 12, and
    // 12 is in the result, so the upper bound is included.
    QTest::newRow("hexadecimal and blanks") << "   $1"
                                            << "0x0C"
                                            << "3; 6; 9; 12; ";
}

void Form1Test::searchIntoEdit3()
{
    QFETCH(QString, lower);
    QFETCH(QString, upper);
    QFETCH(QString, result);
    QTest::keyClicks(form_->Edit1, lower);
    QTest::keyClicks(form_->Edit2, upper);
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(form_->Edit3->text(), result);
    // The bounds stay as typed.
    QCOMPARE(form_->Edit1->text(), lower);
    QCOMPARE(form_->Edit2->text(), upper);
}

void Form1Test::typedResultIsReplacedOrCleared()
{
    QTest::keyClicks(form_->Edit1, "1");
    QTest::keyClicks(form_->Edit2, "10");
    QTest::keyClicks(form_->Edit3, "typed by hand");
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QCOMPARE(form_->Edit3->Content().Bytes(), std::string("3; 6; 9; "));

    QTest::keyClicks(form_->Edit3, " more");
    QTest::mouseClick(form_->Edit2, Qt::LeftButton);
    // A click selects nothing, so without this the x would be added to the 10 instead of replacing
    // it, and the message would quote another text.
    form_->Edit2->selectAll();
    QTest::keyClicks(form_->Edit2, "x");
    // Made before the click, because the box comes up and is closed while mouseClick is still
    // running.
    NextBox box;
    QTest::mouseClick(form_->Button1, Qt::LeftButton);
    QVERIFY(box.Seen);
    QCOMPARE(box.Text, U("'x' is not a valid integer value."));
    // A failed search leaves no old result behind: the earlier numbers and the text typed after
    // them are both gone.
    QCOMPARE(form_->Edit3->Content().Bytes(), std::string());
}

void Form1Test::editKeepsLongTextsAndEqualReplacementChangesNothing()
{
    // Longer than Qt's default limit of 32767 characters, in UTF-8.
    std::string longText;
    for (int i = 0; i < 20000; ++i)
        longText += "3; ";
    longText += "а";
    form_->Edit3->SetContent(text::EditText(longText));
    QCOMPARE(form_->Edit3->Content().Bytes(), longText);
    // 20000 times 3 characters plus one Cyrillic letter make 60001 UTF-16 units. In UTF-8 that
    // letter takes two bytes, so the same text is 60002 bytes long.
    QCOMPARE(form_->Edit3->text().size(), qsizetype{60001});

    form_->Edit1->SetContent(text::EditText("12345"));
    // Start 1 and length 2 select "23". The selection would be lost if equal text were set anew,
    // as QLineEdit::setText clears it.
    form_->Edit1->setSelection(1, 2);
    QSignalSpy changed(form_->Edit1, &TEdit::textChanged);
    form_->Edit1->SetContent(text::EditText("12345"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(form_->Edit1->selectedText(), U("23"));
    QCOMPARE(form_->Edit1->selectionStart(), 1);
    form_->Edit1->SetContent(text::EditText("123456"));
    // Exactly one signal: the new text goes in as one change, not as a clearing followed by an
    // insertion.
    QCOMPARE(changed.count(), 1);
}

MULTIPLES_WINDOW_TEST_MAIN(Form1Test)
