// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// multiples: the window program. Its main block creates the main window Form1
// and runs the event loop until the window is closed. --help and --version
// are answered, and a wrong command line refused, before any display is
// opened. Started through a launcher that ends when the window closes.

#include "app/CommandLine.h"
#include "forms/Application.h"
#include "runtime/Launcher.h"
#include "window/Unit1.h"

#include <cstdio>

int main(int argc, char* argv[])
{
    switch (const CommandLine line = ReadCommandLine(argc, argv); line.What) {
    case CommandLine::Action::Help:
        return std::fputs(kUsage, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::Version:
        return std::fputs("multiples " MULTIPLES_VERSION "\n", stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::UsageError:
        std::fprintf(stderr, "multiples: %s\n%s", line.Problem.c_str(), kUsage);
        return 2;
    case CommandLine::Action::Run:
        break;
    }

    // Whoever started the program waits for the launcher, which ends when
    // the window closes; this process may stay on after it, windowless, to
    // serve what it put on the clipboard. Forked before any thread runs.
    runtime::StartLauncher();

    // The platform's start-up: the application object and its title. Unit1
    // recorded its own start-up before this statement. With no display to
    // open it ends the program here, with exit code 1.
    TApplication application(argc, argv);

    // Then the main block; Execute halts afterwards: destroys the windows,
    // finishes Unit1 (which releases the search's sequence) and gives the
    // exit code, 1 if the main window could not be created. What the
    // program copied is served on behind the closed window.
    return application.ServeAfterClose(application.Execute([] {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    }));
}
