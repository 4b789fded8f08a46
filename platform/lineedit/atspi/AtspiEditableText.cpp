// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The EditableText interface of an edit, answered by the edit itself, with
// the offsets, ranges and refusals of the Text interface (AtspiText.cpp).
// A call changes only what it names: a cut or copy of an empty or refused
// range copies nothing, leaves the clipboard and the text as they were and
// answers false; one of a range reaches the clipboard whole, however long.

#include "lineedit/atspi/AtspiText.h"
#include "lineedit/atspi/AtspiTextCall.h"

#include "lineedit/Edit.h"
#include "lineedit/EditQString.h"

#include <QByteArray>

#include <optional>

namespace {

// The first `length` characters of `text` (all of it for a negative
// length), as UTF-8.
QByteArray Head(const QString& text, int length)
{
    if (length < 0)
        return text.toUtf8();
    qsizetype units = 0;
    for (int chars = 0; chars < length && units < text.size(); ++chars)
        units +=
            text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate() ? 2 : 1;
    return text.left(units).toUtf8();
}

} // namespace

namespace lineedit::atspi {

bool AnswerEditableText(TEdit& edit, const QDBusMessage& message, const QDBusConnection& bus)
{
    Call call(edit, message, bus);
    const QString m = message.member();
    const auto is = [&](const char* name, const char* signature) {
        return m == QLatin1String(name) && call.Is(signature);
    };
    if (is("SetTextContents", "s")) {
        const QByteArray bytes = call.String(0).toUtf8();
        edit.ReplaceRange(0, edit.Content().Size(), lineedit::ViewOf(bytes));
        call.Reply({true});
    } else if (is("InsertText", "isi")) {
        // The length counts characters of the text given: a longer one
        // stands for all of it, as a negative one does.
        const std::optional<std::size_t> at = call.Position(call.Int(0));
        if (at) {
            const QByteArray bytes = Head(call.String(1), call.Int(2));
            edit.ReplaceRange(*at, *at, lineedit::ViewOf(bytes));
        }
        call.Reply({at.has_value()});
    } else if (is("CopyText", "ii") || is("CutText", "ii")) {
        const std::optional<lineedit::ByteRange> span = call.Span(call.Int(0), call.Int(1));
        const bool some = span && span->To > span->From;
        if (some) {
            edit.CopyPart(edit.Content().Part(span->From, span->To - span->From));
            if (m == QLatin1String("CutText"))
                edit.ReplaceRange(span->From, span->To, {});
        }
        call.Reply({some});
    } else if (is("DeleteText", "ii")) {
        const std::optional<lineedit::ByteRange> span = call.Span(call.Int(0), call.Int(1));
        if (span && span->To > span->From)
            edit.ReplaceRange(span->From, span->To, {});
        call.Reply({span.has_value()});
    } else if (is("PasteText", "i")) {
        const std::optional<std::size_t> at = call.Position(call.Int(0));
        if (at) {
            edit.SetSelectionBytes(*at, *at);
            edit.paste();
        }
        call.Reply({at.has_value()});
    } else {
        ReplyError(message, bus, "org.freedesktop.DBus.Error.UnknownMethod",
                   QStringLiteral("no method %1(%2) in the editable-text interface").arg(m, message.signature()));
    }
    return true;
}

} // namespace lineedit::atspi
