// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// settings-portal: the tests' settings portal as a program of its own, for
// the system tests on the real window program. Run in a private D-Bus
// session:
//   settings-portal [KEY=NUMBER...]
// answers the appearance settings given (color-scheme=1 contrast=1, as
// unsigned 32-bit numbers), says "ready" on standard output once it has the
// portal's name, and then, for each line "KEY NUMBER" on standard input,
// changes that setting and sends SettingChanged. Ends at the end of its input.

#include "SettingsPortalDouble.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// "KEY=NUMBER" or "KEY NUMBER" into the double; false when it is neither.
bool SetFrom(test_support::SettingsPortalDouble& portal, const QString& text, QChar separator, bool change)
{
    const qsizetype at = text.indexOf(separator);
    if (at <= 0)
        return false;
    bool number = false;
    const uint value = text.mid(at + 1).trimmed().toUInt(&number);
    if (!number)
        return false;
    const QString key = text.left(at).trimmed();
    if (change)
        portal.Change(key, QVariant(value));
    else
        portal.Set(key, QVariant(value));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    test_support::SettingsPortalDouble portal(QStringLiteral("settings-portal"));
    if (!portal.Registered()) {
        std::fputs("settings-portal: no session bus, or the portal's name is taken\n", stderr);
        return 1;
    }
    for (const QString& argument : QCoreApplication::arguments().mid(1)) {
        if (!SetFrom(portal, argument, u'=', false)) {
            std::fprintf(stderr, "settings-portal: not KEY=NUMBER: %s\n", qPrintable(argument));
            return 2;
        }
    }
    std::puts("ready");
    std::fflush(stdout);

    std::string pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t end = pending.find('\n');
        for (; end != std::string::npos; end = pending.find('\n')) {
            const QString line = QString::fromStdString(pending.substr(0, end));
            pending.erase(0, end + 1);
            if (!SetFrom(portal, line, u' ', true))
                std::fprintf(stderr, "settings-portal: not KEY NUMBER: %s\n", qPrintable(line));
        }
    });
    return QCoreApplication::exec();
}
