// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The edits in front of Qt's bridge on the accessibility bus.
//
// What this relies on, all of it public API, each checked where it is used:
// - Qt's bridge serves every accessible object as one QDBusVirtualObject,
//   registered for the subtree kTree on its connection to the accessibility
//   bus, which it names "a11y"; it registers once, when accessibility first
//   goes on, and keeps that object for the program's life.
// - An object's path is kTree + "/" + its QAccessible::uniqueId in decimal.
// A virtual object of ours takes the bridge's place for that subtree and
// hands every message but our edits' Text and EditableText calls to the
// bridge's object unchanged. Where any of this is not found as expected
// (another connection name, nothing or something else registered there, a
// path of another form) nothing is replaced or a message is handed on:
// Qt's bridge then answers as it did before.
//
// Our edits' calls are answered from a queue, a slice of at most kSlice at
// a time, from a timer that runs when the event loop has nothing else to
// do: however many calls a client sends at once, input, repaints and the
// end signals' notifier get their turn between slices. While calls wait
// there, every other message waits behind them, so that each client's
// calls are answered in the order it sent them. The queue holds at most
// kMostQueuedBytes of calls (their strings, and a little for each): a call
// beyond that is refused with an error, as the bus refuses one too large.

#include "lineedit/atspi/AtspiText.h"

#include "runtime/Boundary.h"

#include "lineedit/Edit.h"

#include <QAccessible>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <deque>

namespace {

const char* const kBridgeConnection = "a11y";
const char* const kTree = "/org/a11y/atspi/accessible";
const char* const kText = "org.a11y.atspi.Text";
const char* const kEditableText = "org.a11y.atspi.EditableText";
const char* const kProperties = "org.freedesktop.DBus.Properties";
// The longest the queue's calls hold the event loop at a time.
constexpr qint64 kSliceMs = 20;
constexpr qsizetype kMostQueuedBytes = qsizetype{256} << 20;

// What a message waiting in the queue holds: its strings and a little more.
qsizetype WeightOf(const QDBusMessage& message)
{
    qsizetype bytes = 256;
    for (const QVariant& arg : message.arguments())
        if (arg.metaType() == QMetaType::fromType<QString>())
            bytes += 2 * arg.toString().size();
    return bytes;
}

TEdit* EditAt(const QString& path)
{
    const QString prefix = QString::fromLatin1(kTree) + u'/';
    if (!path.startsWith(prefix))
        return nullptr;
    bool ok = false;
    const QAccessible::Id id = QStringView(path).mid(prefix.size()).toUInt(&ok, 10);
    if (!ok)
        return nullptr;
    QAccessibleInterface* iface = QAccessible::accessibleInterface(id);
    if (iface == nullptr || !iface->isValid())
        return nullptr;
    return qobject_cast<TEdit*>(iface->object());
}

// Whether `message` reads a property of the Text interface.
bool IsTextProperty(const QDBusMessage& message)
{
    if (message.interface() != QLatin1String(kProperties))
        return false;
    const QList<QVariant> args = message.arguments();
    return !args.isEmpty() && args.at(0).metaType() == QMetaType::fromType<QString>() &&
           args.at(0).toString() == QLatin1String(kText);
}

class TextObject final : public QDBusVirtualObject {
public:
    explicit TextObject(QDBusVirtualObject* bridge) : QDBusVirtualObject(bridge), bridge_(bridge)
    {
        drain_.setSingleShot(true);
        drain_.setInterval(0);
        QObject::connect(&drain_, &QTimer::timeout, this, [this] { Drain(); });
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
    bool Take(const QDBusMessage& message, const QDBusConnection& bus)
    {
        TEdit* edit = message.type() == QDBusMessage::MethodCallMessage ? EditAt(message.path()) : nullptr;
        const bool ours =
            edit != nullptr && (message.interface() == QLatin1String(kText) ||
                                message.interface() == QLatin1String(kEditableText) || IsTextProperty(message));
        // Introspection and pings are the connection's own to answer when
        // the bridge does not: they never wait (nor change anything).
        const bool connections = message.interface() == QLatin1String("org.freedesktop.DBus.Introspectable") ||
                                 message.interface() == QLatin1String("org.freedesktop.DBus.Peer");
        if (!ours && (queue_.empty() || connections))
            return bridge_ != nullptr && bridge_->handleMessage(message, bus);
        const qsizetype weight = WeightOf(message);
        if (queued_ + weight > kMostQueuedBytes && !queue_.empty()) {
            lineedit::atspi::ReplyError(message, bus, "org.freedesktop.DBus.Error.LimitsExceeded",
                                        QStringLiteral("too many calls are waiting for an answer"));
            return true;
        }
        queued_ += weight;
        queue_.push_back({ours ? edit : nullptr, message, bus, weight});
        if (!drain_.isActive())
            drain_.start();
        return true;
    }

    struct Waiting {
        QPointer<TEdit> Edit;
        QDBusMessage Message;
        QDBusConnection Bus;
        qsizetype Weight;
    };

    void Drain()
    {
        QElapsedTimer slice;
        slice.start();
        while (!queue_.empty() && slice.elapsed() < kSliceMs) {
            const Waiting call = std::move(queue_.front());
            queue_.pop_front();
            queued_ -= call.Weight;
            // A call whose answer fails gets an error, so that its caller
            // does not wait for it; the failure is shown from the event loop.
            if (!runtime::Guarded([&] { Answer(call); }) && call.Message.isReplyRequired())
                runtime::Guarded([&] {
                    lineedit::atspi::ReplyError(call.Message, call.Bus, "org.freedesktop.DBus.Error.Failed",
                                                QStringLiteral("the call could not be answered"));
                });
        }
        if (!queue_.empty())
            drain_.start();
    }

    void Answer(const Waiting& call)
    {
        if (call.Edit != nullptr) {
            if (call.Message.interface() == QLatin1String(kEditableText))
                lineedit::atspi::AnswerEditableText(*call.Edit, call.Message, call.Bus);
            else
                lineedit::atspi::AnswerText(*call.Edit, call.Message, call.Bus);
            return;
        }
        // Handed to the bridge later than it came: what the bridge does not
        // answer gets the error the connection would have sent.
        if ((bridge_ == nullptr || !bridge_->handleMessage(call.Message, call.Bus)) && call.Message.isReplyRequired())
            lineedit::atspi::ReplyError(call.Message, call.Bus, "org.freedesktop.DBus.Error.UnknownMethod",
                                        QStringLiteral("no such method on %1").arg(call.Message.path()));
    }

    QPointer<QDBusVirtualObject> bridge_;
    std::deque<Waiting> queue_;
    qsizetype queued_ = 0;
    QTimer drain_;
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
