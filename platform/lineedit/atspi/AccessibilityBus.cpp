// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "lineedit/atspi/AccessibilityBus.h"

#include "lineedit/atspi/AtspiText.h"
#include "runtime/Boundary.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>

#include <dbus/dbus.h>
#include <sys/socket.h>

namespace lineedit {

namespace {

// libdbus stops reading a connection while the messages it has read and not
// yet handed on take more than the connection's limit (63 MiB by default).
// A message larger than that is never read whole, so that connection reads
// nothing more: a client's one oversized call (a text of 70 MB set) would
// leave the program gone from the accessibility bus for good. With room for
// two messages of the largest size D-Bus allows, every message is read, and
// one beyond that size is refused by the bus before it reaches us.
constexpr long kMostReceived = 2L * DBUS_MAXIMUM_MESSAGE_LENGTH + (1L << 20);

// Qt's bridge names its connection to the accessibility bus so.
const char* const kBridgeConnection = "a11y";

void RaiseLimits()
{
    const QDBusConnection bus(QString::fromLatin1(kBridgeConnection));
    if (!bus.isConnected())
        return;
    auto* connection = static_cast<DBusConnection*>(bus.internalPointer());
    if (connection == nullptr)
        return;
    if (dbus_connection_get_max_received_size(connection) < kMostReceived)
        dbus_connection_set_max_received_size(connection, kMostReceived);
    if (dbus_connection_get_max_message_size(connection) < DBUS_MAXIMUM_MESSAGE_LENGTH)
        dbus_connection_set_max_message_size(connection, DBUS_MAXIMUM_MESSAGE_LENGTH);
}

// The bridge registers its objects just after it says accessibility went
// on: the edits take their place in front of it once the event loop runs.
void PutEditsInFront()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { runtime::Guarded([] { atspi::InstallTextObject(); }); }, Qt::QueuedConnection);
}

// The bridge connects when accessibility goes on, and says so.
class Observer final : public QAccessible::ActivationObserver {
public:
    void accessibilityActiveChanged(bool active) override
    {
        if (active)
            runtime::Guarded([] {
                RaiseLimits();
                PutEditsInFront();
            });
    }
};

} // namespace

void KeepAccessibilityBusOpen()
{
    static Observer observer;
    static const bool installed = [] {
        QAccessible::installActivationObserver(&observer);
        atspi::InstallTextEvents();
        if (QAccessible::isActive()) {
            RaiseLimits();
            PutEditsInFront();
        }
        return true;
    }();
    (void)installed;
}

void LeaveAccessibilityBus() noexcept
{
    try {
        const QDBusConnection bus(QString::fromLatin1(kBridgeConnection));
        if (!bus.isConnected())
            return;
        auto* connection = static_cast<DBusConnection*>(bus.internalPointer());
        int socket = -1;
        if (connection == nullptr || dbus_connection_get_socket(connection, &socket) == 0 || socket < 0)
            return;
        // Shut down, not closed: the descriptor stays Qt's, whose connection
        // thread reads the end and drops the connection as it does when the
        // bus goes away; the bus drops the program from its applications.
        ::shutdown(socket, SHUT_RDWR);
    } catch (...) {
        // Nothing is lost: the program stays listed, unanswered, until it ends.
    }
}

} // namespace lineedit
