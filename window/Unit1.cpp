// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "window/Unit1.h"

#include "search/Search.h"
#include "window/EditField.h"

#include <array>

// Builds the main window from constant tables and joins its button to the search. The constructor
// hands the layout, field and method tables to ReadLayout, then names the controls for
// accessibility. A click wraps the three edits as fields and runs the search on them. The search
// leaves its sequence in RangeValues, which a finalization registered at start-up empties.
TForm1* Form1 = nullptr;

namespace {

// The right and bottom edges reach 72 + 121 = 193 and 136 + 21 = 157, the smallest client area
// without scroll bars.
constexpr std::array<forms::StoredControl, 7> kControls{{
    // Name       Kind                 Left  Top  Width Height Text            TabOrder     OnClick
    {"Label1", forms::ControlKind::Label, 8, 8, 54, 13, "Введите а:", forms::kNoTabOrder, nullptr},
    {"Label2", forms::ControlKind::Label, 8, 40, 54, 13, "Введите b:", forms::kNoTabOrder, nullptr},
    {"Label3", forms::ControlKind::Label, 8, 120, 55, 13, "Результат:", forms::kNoTabOrder, nullptr},
    {"Edit1", forms::ControlKind::Edit, 72, 8, 121, 21, "", 0, nullptr},
    {"Edit2", forms::ControlKind::Edit, 72, 40, 121, 21, "", 1, nullptr},
    {"Button1", forms::ControlKind::Button, 64, 80, 75, 25, "Найти", 2, "Button1Click"},
    {"Edit3", forms::ControlKind::Edit, 8, 136, 185, 21, "", 3, nullptr},
}};

constexpr std::array<forms::PublishedField<TForm1>, 7> kFields{{
    {"Label1", &TForm1::Label1},
    {"Label2", &TForm1::Label2},
    {"Edit1", &TForm1::Edit1},
    {"Edit2", &TForm1::Edit2},
    {"Button1", &TForm1::Button1},
    {"Edit3", &TForm1::Edit3},
    {"Label3", &TForm1::Label3},
}};

// The name must equal the OnClick text of Button1 in kControls, since the two tables meet only
// through it.
constexpr std::array<forms::PublishedMethod<TForm1>, 1> kMethods{{
    {"Button1Click", &TForm1::Button1Click},
}};

// Unit1 records its start-up with the platform; its finishing step releases
// the search's sequence when the program halts.
void FinishUnit1()
{
    RangeValues.SetLength(0);
}

// Initialising this constant makes the registration run during static initialisation; the comma
// operator then yields true.
[[maybe_unused]] const bool unit1Started = (forms::RegisterUnitFinalization(&FinishUnit1), true);

} // namespace

// Width and Height include the frame: 217 by 208 gives a client area of 201 by 169.
const forms::StoredForm TFORM1{
    .Left = 192,
    .Top = 125,
    .Width = 217,
    .Height = 208,
    .Caption = "Form1",
    .Color = forms::TColor::clBtnFace,
    .Font = {.Charset = forms::TFontCharset::DEFAULT_CHARSET,
             .Color = forms::TColor::clWindowText,
             .Height = -11,
             .Name = "MS Sans Serif"},
    .PixelsPerInch = 96,
    .TextHeight = 13,
    .OldCreateOrder = false,
    .Controls = kControls,
};

TForm1::TForm1()
{
    // Must come first: the control pointers used below are null until the layout is read.
    ReadLayout<TForm1>(TFORM1, *this, kFields, kMethods);

    // Each edit is known to screen readers and test tools by its label.
    const std::array<std::pair<TLabel*, TEdit*>, 3> labelled{{{Label1, Edit1}, {Label2, Edit2}, {Label3, Edit3}}};
    for (const auto& [label, edit] : labelled) {
        label->setBuddy(edit);
        edit->setAccessibleName(label->text());
    }
    Button1->setAccessibleName(Button1->text());
}

void TForm1::Button1Click(TObject*)
{
    // The bounds are const, so only their reading methods can be called; the result stays
    // writable.
    const window::EditField lower(*Edit1);
    const window::EditField upper(*Edit2);
    window::EditField result(*Edit3);
    FindMultiplesOfThree(lower, upper, result);
}
