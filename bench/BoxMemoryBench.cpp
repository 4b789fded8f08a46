// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// multiples-box-bench [--bare] [BOXES] [--report N,...]: the real window
// (Form1) with "x" in its first bound, its button pressed BOXES times (2000
// unless told), each error box closed by a click on its OK button as soon as
// it is up; or, with --bare, the box alone (ShowErrorBox) with no window
// behind it. Prints the process's resident memory and the C library's heap
// in use after 100 boxes and after each count of --report (by default 100,
// 500, 1000, 2000), so that memory a box leaves behind shows as growth. Run
// on any Qt platform: xcb under Xvfb (with a window manager) as a desktop
// has it, offscreen without a display; with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
// in a D-Bus session with an accessibility bus to include accessibility.

#include "forms/Application.h"
#include "forms/Button.h"
#include "forms/ErrorBox.h"
#include "lineedit/Edit.h"
#include "window/Unit1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <set>
#include <sstream>
#include <string>

namespace {

long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

void Report(int boxes)
{
    const struct mallinfo2 heap = mallinfo2();
    std::printf("after %5d boxes: RSS %7.2f MB, heap in use %7.2f MB\n", boxes,
                static_cast<double>(ResidentKiB()) / 1024.0, static_cast<double>(heap.uordblks + heap.hblkhd) / 1e6);
    std::fflush(stdout);
}

// Closes each box by its OK button once it is up as a person meets it --
// shown, exposed and the active window -- from the box's own event loop.
void CloseEachBox(QTimer& closer)
{
    closer.setInterval(1);
    QObject::connect(&closer, &QTimer::timeout, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box != nullptr && box->isVisible() && box->isActiveWindow() && box->windowHandle() != nullptr &&
            box->windowHandle()->isExposed())
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
    });
    closer.start();
}

int Bare(int argc, char** argv, int boxes, const std::set<int>& reports)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTimer closer;
    CloseEachBox(closer);
    for (int shown = 1; shown <= boxes; ++shown) {
        forms::ShowErrorBox(nullptr, "Multiples", "'x' is not a valid integer value.");
        if (reports.contains(shown))
            Report(shown);
    }
    return 0;
}

int Window(int argc, char** argv, int boxes, const std::set<int>& reports)
{
    TApplication application(argc, argv);
    return application.Execute([&] {
        Application->Initialize();
        Application->CreateForm(Form1);
        QTimer closer;
        CloseEachBox(closer);
        // Once the window is up: the button pressed again and again, a box
        // each time, then the end.
        QTimer::singleShot(200, [&] {
            Form1->Edit1->SetContent(text::EditText("x"));
            for (int shown = 1; shown <= boxes; ++shown) {
                Form1->Button1->click();
                if (reports.contains(shown))
                    Report(shown);
            }
            TApplication::Terminate();
        });
        Application->Run();
    });
}

} // namespace

int main(int argc, char** argv)
{
    int boxes = 2000;
    bool bare = false;
    std::set<int> reports{100, 500, 1000, 2000};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--report" && i + 1 < argc) {
            reports.clear();
            std::stringstream list(argv[++i]);
            for (std::string count; std::getline(list, count, ',');)
                reports.insert(std::atoi(count.c_str()));
        } else if (argument == "--bare") {
            bare = true;
        } else if (argument[0] != '-') {
            boxes = std::atoi(argument.c_str());
        }
    }
    reports.insert(100);
    return bare ? Bare(argc, argv, boxes, reports) : Window(argc, argv, boxes, reports);
}
