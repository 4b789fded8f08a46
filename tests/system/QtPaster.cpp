// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// A Qt program that pastes, for the tests: writes the clipboard's text (or
// the primary selection's, with -s primary) to standard output, as
// QClipboard::text reads it (Qt picks the target from the owner's TARGETS).
//
//   qt-paster [-s clipboard|primary]
//
// Exit status 1 when there was no text.

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    QClipboard::Mode mode = QClipboard::Clipboard;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-s") == 0 && std::strcmp(argv[i + 1], "primary") == 0)
            mode = QClipboard::Selection;
    const QGuiApplication app(argc, argv);
    const QByteArray text = QGuiApplication::clipboard()->text(mode).toUtf8();
    if (text.isEmpty())
        return 1;
    return std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout) ==
                   static_cast<std::size_t>(text.size())
               ? 0
               : 1;
}
