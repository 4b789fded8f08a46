// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Helpers for the window tests: the main window shown as at start-up, and a
// test program inside the application object.

#include "forms/Application.h"
#include "support/QtInput.h"
#include "window/Unit1.h"

#include <QtTest>

#include <memory>

namespace test_support {

// The main window, built and shown as at start-up and active.
inline std::unique_ptr<TForm1> ShowForm1()
{
    auto form = std::make_unique<TForm1>();
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("the window did not become active");
    return form;
}

} // namespace test_support

// A test program runs inside the application object, as the window does.
#define MULTIPLES_WINDOW_TEST_MAIN(TestClass)                                                                          \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        TApplication application(argc, argv);                                                                          \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
