// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// multiples: the window program. Its main block creates the main window Form1
// and runs the event loop until the window is closed.

#include "Application.h"
#include "Unit1.h"

int main(int argc, char* argv[])
{
    // The platform's start-up: the application object and its title. Unit1
    // recorded its own start-up before this statement.
    TApplication application(argc, argv);

    // Then the main block; Execute halts afterwards: destroys the windows,
    // finishes Unit1 (which releases the search's sequence) and gives the
    // exit code, 1 if the main window could not be created.
    return application.Execute([] {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    });
}
