// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The application object: one per program, reachable as `Application`. It
// makes the program's title, owns the windows created through it, runs the
// event loop, shows every failure that leaves an event handler, and ends the
// program in order.

#include "runtime/Failures.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TForm;

class TApplication {
public:
    // Switches Qt's own DPI scaling off (windows scale their stored layouts
    // themselves), creates the Qt application, makes the title from the
    // executable's file name and names the program to the desktop by it, and
    // installs the failure display for Dispatch.
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Made once from the executable's file name; the program never sets it.
    const std::string& Title() const noexcept { return title_; }
    // The executable's file name, as failure reports name the module.
    const std::string& ModuleName() const noexcept { return module_; }

    // The first window created through CreateForm, until it is destroyed.
    TForm* MainForm() const noexcept { return mainForm_; }

    // Nothing to prepare: no start-up hook is installed.
    void Initialize() {}

    // Creates a window of class Form, owned by the application, into
    // `reference`; the first one becomes the main window, and closing it ends
    // the event loop. It stays hidden until Run. If its creation fails,
    // `reference` is set back to nullptr and the failure goes on to the
    // caller. When the application destroys the window it sets `reference`
    // back to nullptr too, so `reference` must outlive the window or the
    // application, whichever ends first.
    template <class Form>
    void CreateForm(Form*& reference);

    // Shows the main window and processes events until Terminate. Returns at
    // once when there is no main window.
    void Run();

    // Ends the event loop with exit code 0. Closing the main window does this.
    static void Terminate();

    // The failure display: cancels any mouse capture, shows the failure's
    // message with a final "." by the usual rule in a modal error box
    // captioned with the title, and returns when the person has pressed OK,
    // with the focus back where it was. A message too long for a box is shown
    // by its two ends (FailureDisplayExcerpt). Never throws.
    void HandleException(std::exception_ptr failure) noexcept;
    void ShowException(const Exception& failure);

    // Runs the program's main block, then halts: destroys the windows and
    // finishes the registered units in the reverse order of their start-up.
    // A failure leaving the block is shown in a box captioned
    // "Application Error" that names its class, the module and its message,
    // and makes the exit code 1; otherwise it is 0.
    int Execute(const std::function<void()>& mainBlock);

    // After Execute, the windows gone and the units finished: while the
    // program still offers the clipboard, or a read of a selection runs,
    // the launcher ends with `code` (ReleaseLauncher), and this process
    // serves the selections windowless until nothing keeps it (another
    // program took the clipboard, or a clipboard manager has it, and every
    // read has ended) or the display is gone. A signal meanwhile ends it at
    // once. Returns `code`.
    int ServeAfterClose(int code);

    // The title for an executable's path: what follows the last "/", cut at
    // its first ".", with every character after the first in lower case.
    static std::string TitleFromExecutable(std::string_view path);

private:
    class Host;
    struct OwnedForm {
        std::unique_ptr<TForm> Form;
        // Sets the reference handed to CreateForm back to nullptr.
        std::function<void()> Forget;
    };
    void Adopt(OwnedForm owned);
    void DestroyForms() noexcept;
    // The text of the box for a failure while the program starts.
    std::string StartupFailureText(std::exception_ptr failure) const;

    std::unique_ptr<Host> host_;
    std::string title_;
    std::string module_;
    std::vector<OwnedForm> forms_;
    TForm* mainForm_ = nullptr;
    int exitCode_ = 0;
};

// The one application object of the program, or nullptr outside its life.
extern TApplication* Application;

namespace forms {

// Records a unit's finishing step at the unit's start-up. When the program
// halts, the recorded steps run in the reverse order of their recording.
void RegisterUnitFinalization(void (*finalization)());

} // namespace forms

template <class Form>
void TApplication::CreateForm(Form*& reference)
{
    try {
        auto form = std::make_unique<Form>();
        reference = form.get();
        Adopt({std::move(form), [&reference] { reference = nullptr; }});
    } catch (...) {
        reference = nullptr;
        throw;
    }
}
