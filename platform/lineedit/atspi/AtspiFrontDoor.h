// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// Which calls reach Qt's bridge. Internal to atspi/.
//
// Qt's bridge reads a call's arguments without looking at their number or
// types: a call with fewer arguments than it reads (a Properties.GetAll, a
// GetChildAtIndex without its index) ends the program. So only calls the
// object declares reach it, as it declares them: an interface the object
// has, a method of that interface with the arguments it takes (or one it
// does not describe, without arguments), a property of that interface read
// (or written where it may be). What the object has
// is its own introspection, as the bridge describes it to any client.

#include <QDBusMessage>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace lineedit::atspi {

// What an object declares of one interface.
struct DeclaredInterface {
    // Each method's name and the signature of its arguments.
    QHash<QString, QString> Methods;
    // Each property's name and whether it may be written; in their order.
    QHash<QString, bool> Writable;
    QStringList Properties;
};
using Declared = QHash<QString, DeclaredInterface>;

// What `xml`, an object's introspection, declares; the last few are kept.
const Declared& DeclaredBy(const QString& xml);

// An error reply's name and message.
struct Refusal {
    const char* Name;
    QString Why;
};

// Why the call `message` may not be handed to an object that declares
// `declared`; none when it may.
std::optional<Refusal> RefusalOf(const QDBusMessage& message, const Declared& declared);

} // namespace lineedit::atspi
