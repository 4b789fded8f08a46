// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "forms/Application.h"

#include "forms/DisplayOpening.h"
#include "forms/EndSignals.h"
#include "forms/Form.h"
#include "forms/QtTranslations.h"
#include "forms/SessionBus.h"
#include "forms/SettingsPortal.h"
#include "forms/ErrorBox.h"
#include "lineedit/EditServices.h"
#include "runtime/FailureExcerpt.h"
#include "runtime/Boundary.h"
#include "runtime/FailureSink.h"
#include "runtime/Launcher.h"
#include "selection/SelectionService.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <system_error>

TApplication* Application = nullptr;

namespace {

std::vector<void (*)()>& UnitFinalizations()
{
    static std::vector<void (*)()> finalizations;
    return finalizations;
}

// The executable's full path: the file the kernel runs, else argv[0].
std::string ExecutablePath(const char* argv0)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && !path.empty())
        return path.string();
    return argv0 != nullptr ? argv0 : "";
}

std::string FileNameOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// A failure in a form the failure display can show: our own failures as they
// are, anything else as the nearest of ours.
struct FailureInfo {
    std::string ClassName;
    std::string Message;
};

FailureInfo DescribeFailure(const std::exception_ptr& failure)
{
    const runtime::FailureKind kind = runtime::SortFailure(failure);
    if (kind.Ours != nullptr)
        return {kind.Ours->ClassName(), kind.Ours->Message()};
    if (kind.OutOfMemory) {
        const EOutOfMemory e;
        return {e.ClassName(), e.Message()};
    }
    return {"Exception", kind.What != nullptr ? kind.What : "Unknown failure"};
}

// The box's text laid out left to right, as its messages read: one whose
// first strong character is right-to-left (a rejected bound in Hebrew) is
// led by a left-to-right mark, which a paragraph of automatic direction
// would otherwise take its direction from.
std::string LeftToRight(std::string text)
{
    const QString shown = QString::fromStdString(text);
    for (const QChar c : shown) {
        const QChar::Direction direction = c.direction();
        if (direction == QChar::DirL)
            break;
        if (direction == QChar::DirR || direction == QChar::DirAL)
            return "\u200E" + text;
    }
    return text;
}

} // namespace

// The Qt application. Every call Qt makes into the program is to run inside the
// boundary (Guarded, runtime/Boundary.h), which reports what fails to the
// failure sink: nothing is thrown through Qt's code. A failure that reaches
// notify() has unwound through Qt's frames already, past a call someone
// left unguarded: that fault is written to standard error, and the event
// counts as not handled.
class TApplication::Host final : public QApplication {
    Q_OBJECT

public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            runtime::WriteToStandardError("a failure left a call from Qt unguarded");
            return false;
        }
    }
};

TApplication::TApplication(int& argc, char** argv)
{
    // Windows scale their stored layouts for the screen's resolution
    // themselves; Qt scaling them as well would scale twice.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");

    const std::string path = ExecutablePath(argc > 0 ? argv[0] : nullptr);
    title_ = TitleFromExecutable(path);
    module_ = FileNameOf(path);

    // Outside a D-Bus session none is started for the program (SessionBus.h).
    const bool withoutSessionBus = forms::AvoidSessionBusAutolaunch();
    {
        // Qt opens the display here; without one the program ends with a
        // line that says so.
        const forms::DisplayOpening opening(module_);
        host_ = std::make_unique<Host>(argc, argv);
    }
    Application = this;
    if (withoutSessionBus)
        forms::UsePublishedAccessibilityBus();
    // The desktop's colour scheme where Qt's platform theme gives none; a
    // portal slower than this opens the window in Qt's colours first.
    forms::FollowDesktopColors(std::chrono::milliseconds(200));
    // Qt's stock texts in the desktop's language; the program's own stay.
    forms::InstallQtTranslations();

    // The desktop knows the program by its title (WM_CLASS, task lists).
    // No display name is set, so Qt adds nothing to window titles.
    QCoreApplication::setApplicationName(QString::fromStdString(title_));
    // The main window's close box ends the program, not the last window
    // closing (an error box is a window too).
    QApplication::setQuitOnLastWindowClosed(false);

    // The icon resource MAINICON, at each size the program has it.
    QIcon icon;
    for (const QFileInfo& file : QDir(QStringLiteral(":/MAINICON")).entryInfoList(QDir::Files))
        icon.addFile(file.filePath());
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);

    // Failures leaving event handlers, library callbacks and worker threads
    // are shown by the failure display, on this thread.
    runtime::SetFailureSink({[this](std::exception_ptr failure) { HandleException(std::move(failure)); },
                             [app = host_.get()](std::function<void()> call) {
                                 return QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
                             }});

    // The edits' shared parts: their accessibility adapter and the selection
    // owner, whose threads report to the sink.
    lineedit::StartEditServices();
    // At the end, the windows go at once; the clipboard the program still
    // offers is served behind them (ServeAfterClose).
    QObject::connect(host_.get(), &QCoreApplication::aboutToQuit, [] {
        runtime::Guarded([] {
            for (QWidget* window : QApplication::topLevelWidgets())
                window->hide();
        });
    });

    // A request to end (SIGTERM, SIGINT, SIGHUP) ends the program as
    // closing its main window does; a second one while it ends, at once.
    forms::InstallEndSignals([] { Terminate(); });
}

TApplication::~TApplication()
{
    DestroyForms();
    // The owners' threads end before the sink they report to.
    lineedit::StopEditServices();
    runtime::SetFailureSink({});
    host_.reset();
    Application = nullptr;
}

void TApplication::Adopt(OwnedForm owned)
{
    forms_.push_back(std::move(owned));
    if (mainForm_ != nullptr)
        return;
    mainForm_ = forms_.back().Form.get();
    // Closing the main window ends the program; the window stays as it is
    // until the program destroys it.
    mainForm_->OnClose = [](TObject*) { Terminate(); };
}

void TApplication::DestroyForms() noexcept
{
    mainForm_ = nullptr;
    // The newest first: the reverse of their creation.
    while (!forms_.empty()) {
        OwnedForm owned = std::move(forms_.back());
        forms_.pop_back();
        owned.Form.reset();
        owned.Forget();
    }
}

void TApplication::Run()
{
    if (mainForm_ == nullptr)
        return;
    mainForm_->show();
    exitCode_ = QApplication::exec();
}

void TApplication::Terminate()
{
    forms::EndingStarted();
    QCoreApplication::exit(0);
}

void TApplication::HandleException(std::exception_ptr failure) noexcept
{
    try {
        // One of ours is shown as it is. Its message may hold a whole answer
        // pasted into a bound, gigabytes long: copying it would cost seconds
        // and memory, and the box shows only its ends. The failure object
        // lives on while `failure` refers to it.
        const Exception* ours = runtime::SortFailure(failure).Ours;
        if (ours != nullptr) {
            ShowException(*ours);
        } else {
            FailureInfo info = DescribeFailure(failure);
            ShowException(Exception(std::move(info.Message)));
        }
    } catch (...) {
        // Not even the box could be shown (memory is gone): say it where a
        // person may still see it, and go on.
        runtime::WriteToStandardError(title_ + ": a failure could not be shown");
    }
}

void TApplication::ShowException(const Exception& failure)
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (QWidget* grabber = QWidget::keyboardGrabber())
        grabber->releaseKeyboard();

    const QPointer<QWidget> focus = QApplication::focusWidget();
    const QPointer<QWidget> active = QApplication::activeWindow();

    // While the box is up the program's other windows take no input: the box
    // is application modal, so Qt hands it all input, refuses to close the
    // windows it blocks, and leaves their controls painted as they are, as
    // a desktop shows a window behind its modal box.
    QWidget* owner = mainForm_ != nullptr && mainForm_->isVisible() ? mainForm_ : nullptr;
    forms::ShowErrorBox(owner, title_,
                        LeftToRight(runtime::WithControlsShown(runtime::FailureDisplayExcerpt(failure.Message()))));

    if (active != nullptr && active->isVisible())
        active->activateWindow();
    if (focus != nullptr && focus->isVisible() && QApplication::focusWidget() != focus)
        focus->setFocus(Qt::ActiveWindowFocusReason);
}

std::string TApplication::StartupFailureText(std::exception_ptr failure) const
{
    const FailureInfo info = DescribeFailure(failure);
    return "Exception " + info.ClassName + " in module " + module_ + ".\n" + runtime::FailureDisplayText(info.Message);
}

int TApplication::Execute(const std::function<void()>& mainBlock)
{
    exitCode_ = 0;
    int code = 0;
    try {
        mainBlock();
        code = exitCode_;
    } catch (...) {
        code = 1;
        try {
            const std::string text = StartupFailureText(std::current_exception());
            // The box may not reach anyone when no desktop shows it.
            runtime::WriteToStandardError(text);
            forms::ShowErrorBox(nullptr, "Application Error", text);
        } catch (...) {
            runtime::WriteToStandardError(title_ + ": the program could not start");
        }
    }

    // Halt: the windows first, then the units, the latest started first.
    DestroyForms();
    const auto& finalizations = UnitFinalizations();
    // NOLINTNEXTLINE(modernize-loop-convert): clang 14 cannot build libstdc++ 12's std::views::reverse
    for (auto it = finalizations.rbegin(); it != finalizations.rend(); ++it)
        (*it)();
    return code;
}

int TApplication::ServeAfterClose(int code)
{
    selection::SelectionOwner* owner = selection::RunningOwner();
    if (owner == nullptr || !owner->KeepsProgram())
        return code;
    // Whoever started the program has the window's status now, and the
    // memory the windows and the search held goes back to the system.
    runtime::ReleaseLauncher(code);
    malloc_trim(0);
    lineedit::LeaveAccessibilityAfterClose();
    owner->ServeAfterClose();
    return code;
}

std::string TApplication::TitleFromExecutable(std::string_view path)
{
    std::string name = FileNameOf(path);
    if (const std::size_t dot = name.find('.'); dot != std::string::npos)
        name.resize(dot);
    const QString text = QString::fromStdString(name);
    if (text.isEmpty())
        return name;
    // The first character, a surrogate pair included, keeps its case.
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return (text.left(first) + text.mid(first).toLower()).toStdString();
}

namespace forms {

void RegisterUnitFinalization(void (*finalization)())
{
    UnitFinalizations().push_back(finalization);
}

} // namespace forms

#include "Application.moc"
