// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The main window driven as a person would, one test class in two files:
// Form1Test.cpp (its layout, focus and keyboard, the search) and
// Form1WindowTest.cpp (the error box, scrolling, the title and the orderly
// end).

#include "support/WindowTest.h"

#include <memory>

namespace form1_test {

inline QString U(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace form1_test

class Form1Test : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void windowFrameAndTitle();
    void accessibleNames_data();
    void accessibleNames();

    void startsWithEmptyEditsAndFocusInEdit1();
    void tabCycles_data();
    void tabCycles();
    void enteringFromKeyboardSelectsAllClickingDoesNot();
    void clickOnLabelKeepsFocus();
    void keysThatDoNothing_data();
    void keysThatDoNothing();
    void buttonIsDefaultExactlyWhileFocused();
    void buttonClicks_data();
    void buttonClicks();

    void searchIntoEdit3_data();
    void searchIntoEdit3();
    void typedResultIsReplacedOrCleared();
    void editKeepsLongTextsAndEqualReplacementChangesNothing();

    void errorBox_data();
    void errorBox();
    void windowIsBlockedWhileBoxIsUp();
    void failuresLeavingAnyHandlerAreShown_data();
    void failuresLeavingAnyHandlerAreShown();

    void scrollBars_data();
    void scrollBars();
    void scrollingMovesContentByItsSteps();
    void focusScrollsAControlFullyIntoView_data();
    void focusScrollsAControlFullyIntoView();

    void applicationIsNamedByTitle();

    void closingMainWindowEndsWithZeroAndReleasesRangeValues();
    void failingCreationShowsApplicationErrorAndEndsWithOne();

private:
    std::unique_ptr<TForm1> form_;
};
