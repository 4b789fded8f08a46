// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// One call of an edit's text interfaces: its arguments, checked, in the
// edit's terms, and its reply. Internal to AtspiText*.cpp.

#include "lineedit/AccessibleRanges.h"
#include "lineedit/atspi/AtspiText.h"
#include "lineedit/Edit.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace lineedit::atspi {

struct Call {
    Call(TEdit& e, const QDBusMessage& m, const QDBusConnection& b) : edit(e), message(m), bus(b), args(m.arguments())
    {
    }

    TEdit& edit;
    const QDBusMessage& message;
    const QDBusConnection& bus;
    const QList<QVariant> args;

    const text::EditText& Text() const { return edit.Content(); }
    // Whether the arguments are of these D-Bus types; the getters below are
    // only used once they are.
    bool Is(const char* signature) const { return message.signature() == QLatin1String(signature); }
    int Int(qsizetype i) const { return args.at(i).toInt(); }
    unsigned UInt(qsizetype i) const { return args.at(i).toUInt(); }
    QString String(qsizetype i) const { return args.at(i).toString(); }

    // A position: none when negative; past the end, the end.
    std::optional<std::size_t> Position(int chars) const
    {
        if (chars < 0)
            return std::nullopt;
        return Text().ByteOffsetOfChar(static_cast<std::size_t>(chars));
    }
    // A range: none when the start or the end is negative, but an end of -1,
    // the end of the text; empty when reversed.
    std::optional<lineedit::ByteRange> Span(int start, int end) const
    {
        if (start < 0 || end < -1)
            return std::nullopt;
        const std::size_t from = *Position(start);
        const std::size_t to = end == -1 ? Text().Size() : *Position(end);
        return lineedit::ByteRange{from, std::max(from, to)};
    }

    // The screen position of the origin of AT-SPI's coordinates of `type`:
    // the screen's (0), the window's (1) or the parent's (2); none for
    // another type.
    std::optional<QPoint> Origin(unsigned type) const
    {
        switch (type) {
        case 0:
            return QPoint(0, 0);
        case 1:
            return edit.window()->mapToGlobal(QPoint(0, 0));
        case 2:
            return edit.parentWidget() != nullptr ? edit.parentWidget()->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
        default:
            return std::nullopt;
        }
    }
    std::optional<QRect> FromScreen(const QRect& rect, unsigned type) const
    {
        const std::optional<QPoint> origin = Origin(type);
        if (!origin)
            return std::nullopt;
        return rect.translated(-*origin);
    }

    void Reply(const QList<QVariant>& values) const { bus.send(message.createReply(values)); }
    void InvalidArgs(const QString& why) const
    {
        ReplyError(message, bus, "org.freedesktop.DBus.Error.InvalidArgs", why);
    }
};

} // namespace lineedit::atspi
