// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The edits' Text and EditableText interfaces on the accessibility bus,
// answered by the edits themselves in front of Qt's bridge, which keeps
// every other interface, the registration and the other events.
//
// Offsets count characters (code points; a byte of no well-formed sequence
// is one), as GTK programs count them. Every offset comes from another
// program and may be any int: each is checked before any work, and no call
// costs time in the length of the text.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <cstddef>

namespace text {
class EditText;
}
class TEdit;

namespace lineedit::atspi {

// The edit's own answer to `message`, a call of the Text or EditableText
// interface or a read of a Text property; false when it is none of those
// (Qt's bridge answers it). A call of those interfaces that is unknown or
// has other arguments than its own gets an error.
bool AnswerText(TEdit& edit, const QDBusMessage& message, const QDBusConnection& bus);
bool AnswerEditableText(TEdit& edit, const QDBusMessage& message, const QDBusConnection& bus);

// Puts the edits in front of Qt's bridge on its connection, once the bridge
// has registered its objects there; false when it has not (yet), or when
// the bridge's objects are not found where they are looked for: Qt's
// bridge then answers everything itself.
bool InstallTextObject();
// Whether the edits answer their text interfaces themselves now.
bool TextObjectInstalled();
// The connection the bridge and the edits answer on.
QDBusConnection BridgeConnection();
// The object path of `edit` on that connection.
QString PathOf(const TEdit& edit);

// Sends the edits' text-changed and caret-moved events in characters
// while the edits answer their text interfaces; the bridge sends them
// (in UTF-16 units) otherwise. Once per program.
void InstallTextEvents();

// Replies and counts shared by the interfaces.
void ReplyError(const QDBusMessage& message, const QDBusConnection& bus, const char* name, const QString& why);
int Chars(const text::EditText& text, std::size_t at);

} // namespace lineedit::atspi
