// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// The objects Qt's bridge serves, by path, and their properties all at
// once. Internal to atspi/.

#include "lineedit/atspi/AtspiFrontDoor.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <optional>

class QAccessibleInterface;

namespace lineedit::atspi {

// The accessible object at `path` on the bridge's connection; none where
// there is none (or its path is of another form).
QAccessibleInterface* AccessibleAt(const QString& path);

// Answers `message`, a Properties.GetAll of the interface `declared`
// describes, at an object the bridge serves. `applicationId` is the
// application's Id as the registry set it, when it did (0 until then, as
// the bridge has it).
void AnswerAllProperties(const QDBusMessage& message, const QDBusConnection& bus, const DeclaredInterface& declared,
                         const std::optional<int>& applicationId);

} // namespace lineedit::atspi
