// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "forms/DisplayOpening.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace forms {

namespace {

DisplayOpening* current = nullptr;
// Qt may log from a thread of its own while the display is opened.
std::mutex held;

// An environment variable as the line shows it: NAME=value, control
// characters as "?" so that they cannot act on the terminal.
std::string Described(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::string(name) + " not set";
    std::string text = std::string(name) + '=' + value;
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f')
            c = '?';
    return text;
}

} // namespace

DisplayOpening::DisplayOpening(std::string program) : program_(std::move(program))
{
    current = this;
    previous_ = qInstallMessageHandler(&DisplayOpening::Handle);
}

DisplayOpening::~DisplayOpening()
{
    qInstallMessageHandler(previous_);
    const std::lock_guard lock(held);
    current = nullptr;
    for (const HeldMessage& message : held_) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.Category.constData());
        previous_(message.Type, context, message.Text);
    }
}

std::string DisplayOpening::FailureLine(const std::string& program, const std::string& platforms)
{
    std::string line = program + ": cannot open a display: ";
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        line += "neither DISPLAY nor WAYLAND_DISPLAY is set";
    else
        line += Described("DISPLAY") + ", " + Described("WAYLAND_DISPLAY");
    if (!platforms.empty())
        line += " (tried: Qt platform \"" + platforms + "\")";
    return line;
}

void DisplayOpening::Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const std::lock_guard lock(held);
    if (current == nullptr) {
        // Between the restore of the handler and the end of this one.
        std::fputs((text.toLocal8Bit() + '\n').constData(), stderr);
        return;
    }
    if (type != QtFatalMsg) {
        current->held_.push_back({type, QByteArray(context.category), text});
        return;
    }
    // Qt names each platform it could not start in a message before.
    QStringList platforms;
    static const QRegularExpression plugin(QStringLiteral("platform plugin \"([^\"]*)\""));
    for (const HeldMessage& message : current->held_)
        if (const QRegularExpressionMatch match = plugin.match(message.Text);
            match.hasMatch() && !platforms.contains(match.captured(1)))
            platforms.append(match.captured(1));
    const std::string tried = platforms.join(QStringLiteral("\", \"")).toStdString();
    const std::string line = FailureLine(current->program_, tried) + '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    // Nothing of the program has started yet: nothing to finish.
    std::_Exit(1);
}

} // namespace forms
