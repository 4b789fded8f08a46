// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The form system on a small layout of its own: the tab order comes from the
// stored numbers, not the order of creation; a layout that names what the
// form does not publish fails with a message naming it; closing asks the
// form's handler; the application's title is made from the executable's name.

#include "forms/Form.h"

#include "forms/Application.h"
#include "runtime/Failures.h"
#include "support/QtInput.h"

#include <QtTest>

#include <array>
#include <memory>

using namespace test_support;

namespace {

// Builds small forms from stored layout data and checks what the form system makes of them.
// LayoutOf wraps a list of controls in fixed window settings, and TTestForm passes the result to
// ReadLayout with tables that tie stored names to its fields and its handler. The mismatch test
// alters a copy of the same list by index, so the list, the tables and the row numbers must stay
// in step. The title test needs no form, and U decodes its UTF-8 literals.
QString U(const char* text)
{
    return QString::fromUtf8(text);
}

// Created in this order; focus goes by the tab numbers: EditB, Button, EditA.
constexpr std::array<forms::StoredControl, 5> kControls{{
    {"Caption", forms::ControlKind::Label, 8, 8, 40, 13, "Caption", forms::kNoTabOrder, nullptr},
    {"EditA", forms::ControlKind::Edit, 8, 30, 100, 21, "a", 2, nullptr},
    {"EditB", forms::ControlKind::Edit, 8, 60, 100, 21, "b", 0, nullptr},
    {"Button", forms::ControlKind::Button, 8, 90, 75, 25, "Go", 1, "ButtonClick"},
    {"EditC", forms::ControlKind::Edit, 8, 120, 100, 21, "c", forms::kNoTabOrder, nullptr},
}};

// The span does not own the controls, so the caller's array must still exist when ReadLayout goes
// through it.
forms::StoredForm LayoutOf(std::span<const forms::StoredControl> controls)
{
    return forms::StoredForm{
        .Left = 10,
        .Top = 10,
        .Width = 200,
        .Height = 200,
        .Caption = "Test",
        .Color = forms::TColor::clBtnFace,
        .Font = {.Charset = forms::TFontCharset::DEFAULT_CHARSET,
                 .Color = forms::TColor::clWindowText,
                 .Height = -11,
                 .Name = "MS Sans Serif"},
        .PixelsPerInch = 96,
        .TextHeight = 13,
        .OldCreateOrder = false,
        .Controls = controls,
    };
}

// Takes its layout from the caller, so that one class can be built from the good layout and from
// the broken ones.
class TTestForm final : public TForm {
    Q_OBJECT

public:
    TLabel* Caption = nullptr;
    TEdit* EditA = nullptr;
    TEdit* EditB = nullptr;
    TButton* Button = nullptr;
    TEdit* EditC = nullptr;
    int Clicks = 0;

    void ButtonClick(TObject*) { ++Clicks; }

    explicit TTestForm(const forms::StoredForm& layout)
    {
        // The member's type counts as well as its name: EditA is a TEdit, so a stored label of
        // that name is refused.
        static constexpr std::array<forms::PublishedField<TTestForm>, 5> fields{{
            {"Caption", &TTestForm::Caption},
            {"EditA", &TTestForm::EditA},
            {"EditB", &TTestForm::EditB},
            {"Button", &TTestForm::Button},
            {"EditC", &TTestForm::EditC},
        }};
        static constexpr std::array<forms::PublishedMethod<TTestForm>, 1> methods{{
            {"ButtonClick", &TTestForm::ButtonClick},
        }};
        // An Exception thrown here leaves the constructor, so a layout that does not match never
        // yields a half-built form.
        ReadLayout<TTestForm>(layout, *this, fields, methods);
    }
};

} // namespace

class FormTest : public QObject {
    Q_OBJECT

private slots:
    void tabOrderFollowsStoredNumbers();
    void layoutMismatch_data();
    void layoutMismatch();
    void closingAsksTheHandler();
    void titleFromExecutable_data();
    void titleFromExecutable();
};

void FormTest::tabOrderFollowsStoredNumbers()
{
    TTestForm form(LayoutOf(kControls));
    form.show();
    form.activateWindow();
    // Without an active window QApplication::focusWidget() would not give the form's control, and
    // the checks below would fail for the wrong reason.
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // The first in tab order has the focus; Tab goes on by the numbers and
    // comes round; controls without a number are never reached.
    QCOMPARE(QApplication::focusWidget(), form.EditB);
    // Starting at EditB (0), Tab goes to Button (1), EditA (2), round to EditB, and on to Button
    // once more to show that the round repeats.
    const std::array<QWidget*, 4> forward{form.Button, form.EditA, form.EditB, form.Button};
    for (QWidget* next : forward) {
        Press(&form, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    Press(&form, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form.EditB);
    QCOMPARE(form.EditC->focusPolicy(), Qt::NoFocus);
    QCOMPARE(form.Caption->focusPolicy(), Qt::NoFocus);

    // The stored handler is bound to the button.
    Press(&form, Qt::Key_Tab);
    // Focus was back on EditB, so the Tab before this moved it to Button, and Space there clicks
    // it through the keyboard.
    Press(&form, Qt::Key_Space);
    QCOMPARE(form.Clicks, 1);
}

void FormTest::layoutMismatch_data()
{
    // An index into kControls: 1 is EditA, 3 is Button and 4 is EditC.
    QTest::addColumn<int>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("onClick");
    QTest::addColumn<QString>("message");
    // Control 1 (EditA) changed as each row says.
    QTest::newRow("no such field") << 1 << "EditX" << int(forms::ControlKind::Edit) << QString()
                                   << "The window's layout names EditX, but the window has no such field";
    // The name exists but belongs to a TEdit, so the message adds that the class is what does not
    // fit.
    QTest::newRow("field of another class")
        << 1 << "EditA" << int(forms::ControlKind::Label) << QString()
        << "The window's layout names EditA, but the window has no such field of the control's class";
    QTest::newRow("no such handler") << 3 << "Button" << int(forms::ControlKind::Button) << "Missing"
                                     << "The window's layout names Missing, but the window has no such handler";
    // ButtonClick is published, yet an edit has no click to bind it to; the message is the same as
    // for a missing handler.
    QTest::newRow("handler on a control that cannot click")
        << 4 << "EditC" << int(forms::ControlKind::Edit) << "ButtonClick"
        << "The window's layout names ButtonClick, but the window has no such handler";
}

void FormTest::layoutMismatch()
{
    QFETCH(int, control);
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(QString, onClick);
    QFETCH(QString, message);
    // The stored control keeps raw pointers into these two byte arrays, so they must live until
    // the form has been built.
    const QByteArray nameBytes = name.toUtf8();
    const QByteArray onClickBytes = onClick.toUtf8();
    std::array<forms::StoredControl, 5> controls = kControls;
    auto& changed = controls[static_cast<std::size_t>(control)];
    changed.Name = nameBytes.constData();
    changed.Kind = static_cast<forms::ControlKind>(kind);
    // An empty column means no handler, which the layout expresses as a null pointer and not as an
    // empty name.
    changed.OnClick = onClick.isEmpty() ? nullptr : onClickBytes.constData();
    try {
        TTestForm form(LayoutOf(controls));
        QFAIL("the form was built");
    } catch (const Exception& failure) {
        QCOMPARE(QString::fromStdString(failure.Message()), message);
    }
}

void FormTest::closingAsksTheHandler()
{
    TTestForm form(LayoutOf(kControls));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // With a handler the window stays as it is and the handler decides.
    int asked = 0;
    form.OnClose = [&](TObject* sender) {
        QCOMPARE(sender, static_cast<TObject*>(&form));
        ++asked;
    };
    // close() returns false when the window refuses to close, as it must whenever a handler is
    // set.
    QVERIFY(!form.close());
    QCOMPARE(asked, 1);
    QVERIFY(form.isVisible());

    // Without one it closes.
    form.OnClose = nullptr;
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
}

void FormTest::titleFromExecutable_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/usr/bin/multiples"
                           << "multiples";
    // The name is cut to "CALC" at the dot, then everything after the first letter is put in lower
    // case.
    QTest::newRow("capitals") << "/opt/CALC.EXE"
                              << "Calc";
    QTest::newRow("cut at the first dot") << "/x/My.Tool.bin"
                                          << "My";
    // The folders must be removed before the cut at the first dot, or this path would end inside
    // "dir.d".
    QTest::newRow("dot in a folder") << "/dir.d/sub.x/prog"
                                     << "prog";
    QTest::newRow("no folder") << "MULTIPLES"
                               << "Multiples";
    QTest::newRow("first keeps its case") << "/a/mIXED"
                                          << "mixed";
    // The first dot is the first character, so nothing is left before it and the title is empty.
    QTest::newRow("starts with a dot") << "/a/.hidden"
                                       << "";
    // Lower case has to work on characters and not on single bytes, as each of these letters takes
    // two bytes in UTF-8.
    QTest::newRow("Cyrillic") << U("/bin/ПРОГРАММА") << U("Программа");
    QTest::newRow("accented first") << U("/bin/éCOLE") << U("école");
}

void FormTest::titleFromExecutable()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(QString::fromStdString(TApplication::TitleFromExecutable(path.toStdString())), title);
}

QTEST_MAIN(FormTest)
#include "FormTest.moc"
