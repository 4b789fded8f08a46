// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The program's objects in front of Qt's bridge on the accessibility bus.
//
// What this relies on, all of it public API, each checked where it is used:
// - Qt's bridge serves every accessible object as one QDBusVirtualObject,
//   registered for the subtree kTree on its connection to the accessibility
//   bus, which it names "a11y"; it registers once, when accessibility first
//   goes on, and keeps that object for the program's life.
// - An object's path is kTree + "/" + its QAccessible::uniqueId in decimal.
// A virtual object of ours takes the bridge's place for that subtree, for
// every object there: the window, its labels and button as much as the
// edits. Our edits' Text and EditableText calls it answers itself; every
// other call it hands to the bridge's object unchanged, once it is one the
// object declares (AtspiFrontDoor.h), and a Properties.GetAll, which the
// bridge cannot take, it answers itself (AtspiProperties.h). Where any of
// this is not found as expected (another connection name, nothing or
// something else registered there, a path of another form) nothing is
// replaced: Qt's bridge then answers as it did before.
//
// Our edits' calls are answered from a queue of each client's (each sender
// on the bus), in turn across the clients (AtspiCallQueue.h), a slice of at
// most kSliceMs at a time, from a timer that runs when the event loop has
// nothing else to do: however many calls a client sends at once, input,
// repaints, the end signals' notifier and the other clients get their turn
// between slices. While a client's calls wait there, its other messages
// wait behind them, so that each client's calls are answered in the order
// it sent them. A client's calls hold at most kMostClientBytes (their
// strings, and a little for each), all clients' kMostQueuedBytes: a call
// beyond that is refused with an error, as the bus refuses one too large.
// While the replies not yet written to the bus take more than
// kMostUnsentBytes, no call is answered: a client that reads its replies
// slowly holds them in the bus, not here. Once a flood of calls is over,
// the memory it took goes back to the system.

#include "lineedit/atspi/AtspiCallQueue.h"
#include "lineedit/atspi/AtspiFrontDoor.h"
#include "lineedit/atspi/AtspiProperties.h"
#include "lineedit/atspi/AtspiText.h"

#include "runtime/Boundary.h"

#include "lineedit/Edit.h"

#include <QAccessible>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <dbus/dbus.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

const char* const kBridgeConnection = "a11y";
const char* const kTree = "/org/a11y/atspi/accessible";
const char* const kText = "org.a11y.atspi.Text";
const char* const kEditableText = "org.a11y.atspi.EditableText";
const char* const kProperties = "org.freedesktop.DBus.Properties";
// The longest the queue's calls hold the event loop at a time.
constexpr qint64 kSliceMs = 20;
// The longest they hold it while more calls come in: the calls that come
// are taken in first, so that each client's next call waits in its queue.
constexpr qint64 kTakingSliceMs = 4;
constexpr std::size_t kMostClientBytes = std::size_t{32} << 20;
constexpr std::size_t kMostQueuedBytes = std::size_t{256} << 20;
constexpr long kMostUnsentBytes = 4L << 20;
// How often the queue looks again while the bus takes the replies.
constexpr int kUnsentWaitMs = 2;
// After this many calls answered in a row, the memory goes back to the
// system once no call has come for kTrimAfterMs.
constexpr unsigned kTrimAfterCalls = 256;
constexpr int kTrimAfterMs = 1000;

// What a message waiting in the queue holds: its strings and a little more.
std::size_t WeightOf(const QDBusMessage& message)
{
    std::size_t bytes = 256;
    for (const QVariant& arg : message.arguments())
        if (arg.metaType() == QMetaType::fromType<QString>())
            bytes += 2 * static_cast<std::size_t>(arg.toString().size());
    return bytes;
}

TEdit* EditAt(const QString& path)
{
    QAccessibleInterface* iface = lineedit::atspi::AccessibleAt(path);
    return iface != nullptr ? qobject_cast<TEdit*>(iface->object()) : nullptr;
}

// Whether `message` is a Properties call about the interface `name`.
bool IsPropertyOf(const QDBusMessage& message, const char* name)
{
    if (message.interface() != QLatin1String(kProperties))
        return false;
    const QList<QVariant> args = message.arguments();
    return !args.isEmpty() && args.at(0).metaType() == QMetaType::fromType<QString>() &&
           args.at(0).toString() == QLatin1String(name);
}

bool IsGetAll(const QDBusMessage& message)
{
    return message.interface() == QLatin1String(kProperties) && message.member() == QLatin1String("GetAll");
}

// The replies written to the connection and not yet taken by the bus.
long UnsentBytes(const QDBusConnection& bus)
{
    auto* connection = static_cast<DBusConnection*>(bus.internalPointer());
    return connection != nullptr ? dbus_connection_get_outgoing_size(connection) : 0;
}

class TextObject final : public QDBusVirtualObject {
public:
    explicit TextObject(QDBusVirtualObject* bridge) : QDBusVirtualObject(bridge), bridge_(bridge)
    {
        drain_.setSingleShot(true);
        drain_.setInterval(0);
        QObject::connect(&drain_, &QTimer::timeout, this, [this] { Drain(); });
        trim_.setSingleShot(true);
        trim_.setInterval(kTrimAfterMs);
        QObject::connect(&trim_, &QTimer::timeout, this, [this] { Trim(); });
    }

    QString introspect(const QString& path) const override { return bridge_ ? bridge_->introspect(path) : QString(); }

    // Qt's D-Bus connection calls this: it runs inside the boundary, and a
    // call it could not take is refused as Qt refuses an unknown one.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override
    {
        bool taken = false;
        runtime::Guarded([&] { taken = Take(message, bus); });
        return taken;
    }

private:
    enum class Kind : unsigned char { EditText, AllProperties, Bridge };

    struct Waiting {
        Kind What;
        QPointer<TEdit> Edit;
        QDBusMessage Message;
        QDBusConnection Bus;
    };

    bool Take(const QDBusMessage& message, const QDBusConnection& bus)
    {
        if (message.type() != QDBusMessage::MethodCallMessage)
            return bridge_ != nullptr && bridge_->handleMessage(message, bus);
        TEdit* edit = EditAt(message.path());
        const bool ours =
            edit != nullptr && (message.interface() == QLatin1String(kText) ||
                                message.interface() == QLatin1String(kEditableText) || IsPropertyOf(message, kText));
        if (!ours) {
            const std::optional<lineedit::atspi::Refusal> refusal =
                lineedit::atspi::RefusalOf(message, lineedit::atspi::DeclaredBy(introspect(message.path())));
            if (refusal) {
                if (message.isReplyRequired())
                    lineedit::atspi::ReplyError(message, bus, refusal->Name, refusal->Why);
                return true;
            }
            NoteApplicationId(message);
        }
        const Kind what = ours ? Kind::EditText : IsGetAll(message) ? Kind::AllProperties : Kind::Bridge;
        const QString client = message.service();
        // Introspection and pings are the connection's own to answer when
        // the bridge does not: they never wait (nor change anything).
        const bool connections = message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable") ||
                                 message.interface() == QLatin1String("org.freedesktop.DBus.Peer");
        if (what != Kind::EditText && (connections || !queue_.Holds(client))) {
            if (what == Kind::Bridge)
                return bridge_ != nullptr && bridge_->handleMessage(message, bus);
            Answer({what, nullptr, message, bus});
            return true;
        }
        if (!queue_.Push(client, {what, edit, message, bus}, WeightOf(message))) {
            lineedit::atspi::ReplyError(message, bus, "org.freedesktop.DBus.Error.LimitsExceeded",
                                        QStringLiteral("too many calls are waiting for an answer"));
            return true;
        }
        trim_.stop();
        // While calls keep coming, the connection's events may keep the
        // timer from running: a slice is then answered here, once the last
        // one is a slice ago.
        if (sinceDrain_.isValid() && sinceDrain_.elapsed() >= kSliceMs)
            Drain(kTakingSliceMs);
        else if (!drain_.isActive())
            drain_.start(0);
        if (!sinceDrain_.isValid())
            sinceDrain_.start();
        return true;
    }

    // The registry gives the application its Id (a Set the bridge keeps):
    // GetAll answers it.
    void NoteApplicationId(const QDBusMessage& message)
    {
        if (message.member() == QLatin1String("Set") && IsPropertyOf(message, "org.a11y.atspi.Application") &&
            message.arguments().value(1).toString() == QLatin1String("Id")) {
            const QVariant value = message.arguments().value(2).value<QDBusVariant>().variant();
            bool ok = false;
            const int id = value.toInt(&ok);
            if (ok)
                applicationId_ = id;
        }
    }

    void Drain(qint64 sliceMs = kSliceMs)
    {
        QElapsedTimer slice;
        slice.start();
        const QDBusConnection bus = lineedit::atspi::BridgeConnection();
        while (!queue_.Empty() && slice.elapsed() < sliceMs) {
            if (UnsentBytes(bus) > kMostUnsentBytes) {
                sinceDrain_.start();
                drain_.start(kUnsentWaitMs);
                return;
            }
            const std::optional<Waiting> call = queue_.Pop();
            if (!call)
                break;
            ++answered_;
            // A call whose answer fails gets an error, so that its caller
            // does not wait for it; the failure is shown from the event loop.
            if (!runtime::Guarded([&] { Answer(*call); }) && call->Message.isReplyRequired())
                runtime::Guarded([&] {
                    lineedit::atspi::ReplyError(call->Message, call->Bus, "org.freedesktop.DBus.Error.Failed",
                                                QStringLiteral("the call could not be answered"));
                });
        }
        sinceDrain_.start();
        if (!queue_.Empty())
            drain_.start(0);
        else if (answered_ >= kTrimAfterCalls)
            trim_.start();
    }

    // The memory the calls and their replies took goes back to the system
    // once the bus has taken the replies.
    void Trim()
    {
        if (UnsentBytes(lineedit::atspi::BridgeConnection()) > 0) {
            trim_.start();
            return;
        }
        answered_ = 0;
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }

    void Answer(const Waiting& call)
    {
        switch (call.What) {
        case Kind::EditText:
            if (call.Edit == nullptr)
                lineedit::atspi::ReplyError(call.Message, call.Bus, "org.freedesktop.DBus.Error.UnknownObject",
                                            QStringLiteral("the field is gone"));
            else if (call.Message.interface() == QLatin1String(kEditableText))
                lineedit::atspi::AnswerEditableText(*call.Edit, call.Message, call.Bus);
            else
                lineedit::atspi::AnswerText(*call.Edit, call.Message, call.Bus);
            return;
        case Kind::AllProperties: {
            const lineedit::atspi::Declared& declared = lineedit::atspi::DeclaredBy(introspect(call.Message.path()));
            lineedit::atspi::AnswerAllProperties(
                call.Message, call.Bus, declared.value(call.Message.arguments().value(0).toString()), applicationId_);
            return;
        }
        case Kind::Bridge:
            // Handed to the bridge later than it came: what the bridge does
            // not answer gets the error the connection would have sent.
            if ((bridge_ == nullptr || !bridge_->handleMessage(call.Message, call.Bus)) &&
                call.Message.isReplyRequired())
                lineedit::atspi::ReplyError(call.Message, call.Bus, "org.freedesktop.DBus.Error.UnknownMethod",
                                            QStringLiteral("no such method on %1").arg(call.Message.path()));
            return;
        }
    }

    QPointer<QDBusVirtualObject> bridge_;
    lineedit::atspi::CallQueue<QString, Waiting> queue_{kMostClientBytes, kMostQueuedBytes};
    QTimer drain_;
    QTimer trim_;
    // Since the last slice of calls answered.
    QElapsedTimer sinceDrain_;
    unsigned answered_ = 0;
    std::optional<int> applicationId_;
};

// Ours once installed; destroyed with the bridge's object, its parent.
QPointer<TextObject> installed;

} // namespace

namespace lineedit::atspi {

QDBusConnection BridgeConnection()
{
    return QDBusConnection(QString::fromLatin1(kBridgeConnection));
}

bool TextObjectInstalled()
{
    if (installed.isNull())
        return false;
    return BridgeConnection().objectRegisteredAt(QString::fromLatin1(kTree)) == installed.data();
}

bool InstallTextObject()
{
    if (TextObjectInstalled())
        return true;
    QDBusConnection bus = BridgeConnection();
    if (!bus.isConnected())
        return false;
    const QString tree = QString::fromLatin1(kTree);
    auto* bridge = qobject_cast<QDBusVirtualObject*>(bus.objectRegisteredAt(tree));
    if (bridge == nullptr || dynamic_cast<TextObject*>(bridge) != nullptr)
        return false;
    auto* ours = new TextObject(bridge);
    bus.unregisterObject(tree, QDBusConnection::UnregisterNode);
    if (!bus.registerVirtualObject(tree, ours, QDBusConnection::SubPath)) {
        // Give the bridge its place back: it answers as before.
        delete ours;
        bus.registerVirtualObject(tree, bridge, QDBusConnection::SubPath);
        return false;
    }
    installed = ours;
    return true;
}

QString PathOf(const TEdit& edit)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(const_cast<TEdit*>(&edit));
    if (iface == nullptr)
        return {};
    return QString::fromLatin1(kTree) + u'/' + QString::number(QAccessible::uniqueId(iface));
}

void ReplyError(const QDBusMessage& message, const QDBusConnection& bus, const char* name, const QString& why)
{
    bus.send(message.createErrorReply(QString::fromLatin1(name), why));
}

int Chars(const text::EditText& text, std::size_t at)
{
    const std::size_t chars = text.CharOffset(at);
    return chars > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(chars);
}

} // namespace lineedit::atspi
