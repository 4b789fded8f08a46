// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// While the Qt application is created, Qt opens the display. When it cannot,
// Qt aborts the process with a page of text about its platform plugins. In
// the life of a DisplayOpening such a failure instead ends the process with
// exit code 1 and one line on standard error:
//   PROGRAM: cannot open a display: DISPLAY=:5, WAYLAND_DISPLAY not set (tried: Qt platform "xcb")
// Qt's other messages of that time are held back and given to the message
// handler that was installed before, once the display is open.

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

namespace forms {

class DisplayOpening {
public:
    explicit DisplayOpening(std::string program);
    ~DisplayOpening();
    DisplayOpening(const DisplayOpening&) = delete;
    DisplayOpening& operator=(const DisplayOpening&) = delete;

    // The line for a display that could not be opened, from the environment
    // and the names of the platforms Qt tried, quoted and joined (empty when
    // not known).
    static std::string FailureLine(const std::string& program, const std::string& platforms);

private:
    struct HeldMessage {
        QtMsgType Type;
        QByteArray Category;
        QString Text;
    };
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    std::string program_;
    QtMessageHandler previous_;
    std::vector<HeldMessage> held_;
};

} // namespace forms
