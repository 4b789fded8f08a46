// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The edits' text-changed and caret-moved events in characters.
//
// The edits tell Qt's accessibility of their changes in UTF-16 units, as
// its events take them; Qt's bridge would send them on so, and count a
// change's length in UTF-16 units too. While the edits answer their text
// interfaces themselves, an update handler of ours takes those events of
// theirs and sends them in characters; every other event (and every event
// while Qt's bridge answers the edits) goes to the bridge unchanged.

#include "lineedit/atspi/AtspiText.h"

#include "lineedit/Edit.h"
#include "runtime/Boundary.h"

#include <QAccessible>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

namespace {

QAccessible::UpdateHandler previous = nullptr;

void Handle(QAccessibleEvent* event);

// Hands `event` to whoever had it before us: Qt's bridge, as a rule.
void Forward(QAccessibleEvent* event)
{
    QAccessible::installUpdateHandler(previous);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&Handle);
}

// The characters of a string of an event: its code points.
int CharsOf(const QString& text)
{
    int chars = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++chars)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return chars;
}

void Send(const TEdit& edit, const char* name, const char* detail, int first, int second, const QVariant& data)
{
    const QString path = lineedit::atspi::PathOf(edit);
    if (path.isEmpty())
        return;
    QDBusMessage signal =
        QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), QString::fromLatin1(name));
    signal << QString::fromLatin1(detail) << first << second << QVariant::fromValue(QDBusVariant(data))
           << QVariantMap();
    lineedit::atspi::BridgeConnection().send(signal);
}

// The characters before a position an event gives in UTF-16 units; the
// text before a change is the same before and after it.
int CharsAt(const TEdit& edit, int units)
{
    const text::EditText& text = edit.Content();
    return lineedit::atspi::Chars(text, text.ByteOffset(static_cast<std::size_t>(std::max(units, 0))));
}

void Translate(QAccessibleEvent* event)
{
    auto* edit = qobject_cast<TEdit*>(event->object());
    const QAccessible::Event type = event->type();
    const bool ours = type == QAccessible::TextCaretMoved || type == QAccessible::TextInserted ||
                      type == QAccessible::TextRemoved || type == QAccessible::TextUpdated;
    if (edit == nullptr || !ours || !lineedit::atspi::TextObjectInstalled()) {
        Forward(event);
        return;
    }
    switch (type) {
    case QAccessible::TextCaretMoved: {
        const int caret = lineedit::atspi::Chars(edit->Content(), edit->CaretByte());
        Send(*edit, "TextCaretMoved", "", caret, 0, caret);
        break;
    }
    case QAccessible::TextInserted: {
        const auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        Send(*edit, "TextChanged", "insert", CharsAt(*edit, e->changePosition()), CharsOf(e->textInserted()),
             e->textInserted());
        break;
    }
    case QAccessible::TextRemoved: {
        const auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        Send(*edit, "TextChanged", "delete", CharsAt(*edit, e->changePosition()), CharsOf(e->textRemoved()),
             e->textRemoved());
        break;
    }
    default: {
        const auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        const int at = CharsAt(*edit, e->changePosition());
        if (!e->textRemoved().isEmpty())
            Send(*edit, "TextChanged", "delete", at, CharsOf(e->textRemoved()), e->textRemoved());
        if (!e->textInserted().isEmpty())
            Send(*edit, "TextChanged", "insert", at, CharsOf(e->textInserted()), e->textInserted());
        break;
    }
    }
}

// Qt calls the update handler for every accessibility event of the program.
void Handle(QAccessibleEvent* event)
{
    runtime::Guarded([event] { Translate(event); });
}

} // namespace

namespace lineedit::atspi {

void InstallTextEvents()
{
    static const bool installed = [] {
        previous = QAccessible::installUpdateHandler(&Handle);
        return true;
    }();
    (void)installed;
}

} // namespace lineedit::atspi
