// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The main window: two bounds, the search button and the result field.

#include "forms/Application.h"
#include "forms/Form.h"

class TForm1 : public TForm {
    Q_OBJECT

public:
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TEdit* Edit1 = nullptr;
    TEdit* Edit2 = nullptr;
    TButton* Button1 = nullptr;
    TEdit* Edit3 = nullptr;
    TLabel* Label3 = nullptr;

    // Runs the search from Edit1 and Edit2 into Edit3. Its failures go on to
    // the failure display.
    void Button1Click(TObject* Sender);

    // Builds the window, hidden, from its stored layout TFORM1.
    TForm1();
};

// The main window, once the program has created it.
extern TForm1* Form1;

// The stored layout of TForm1.
extern const forms::StoredForm TFORM1;
