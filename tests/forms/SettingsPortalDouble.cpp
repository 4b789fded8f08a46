// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "SettingsPortalDouble.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusVariant>

namespace test_support {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
// Used for the signals only; the name ReadAll is exported under comes from the class's
// Q_CLASSINFO, so the two must be the same text.
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");

using Namespaces = QMap<QString, QVariantMap>; // a{sa{sv}}

} // namespace

SettingsPortalDouble::SettingsPortalDouble(const QString& connectionName)
    : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
    // Must come before the first answer is sent: QtDBus can marshal this nested map only once its
    // type is registered.
    qDBusRegisterMetaType<Namespaces>();
    // The object is exported before the name is taken, so a client that sees the name finds the
    // object there; a failed step skips the ones after it.
    registered_ = bus_.isConnected() && bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
                  bus_.registerService(kService);
}

SettingsPortalDouble::~SettingsPortalDouble()
{
    bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
    const QString name = bus_.name();
    // Drops this object's own reference to the connection, which is why the name was read first;
    // disconnectFromBus then needs only the name.
    bus_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

void SettingsPortalDouble::ReadAll(const QStringList& namespaces)
{
    ++calls_;
    // Keeps QtDBus from replying by itself when the slot returns; Answer sends the reply, at once
    // or from Release.
    setDelayedReply(true);
    if (held_)
        waiting_.append({message(), namespaces});
    else
        Answer(message(), namespaces);
}

void SettingsPortalDouble::Release()
{
    held_ = false;
    for (const auto& [call, namespaces] : std::exchange(waiting_, {}))
        Answer(call, namespaces);
}

void SettingsPortalDouble::Answer(const QDBusMessage& call, const QStringList& namespaces)
{
    // Looked at when the answer goes out, so AnswerWith also reaches calls already held. The
    // namespaces asked for play no part here.
    if (overridden_) {
        bus_.send(call.createReply(override_));
        return;
    }
    Namespaces answer;
    const auto add = [&](const QString& space, const QMap<QString, QVariant>& settings) {
        // An empty list asks for every namespace.
        if (!namespaces.isEmpty() && !namespaces.contains(space))
            return;
        QVariantMap map;
        for (auto it = settings.begin(); it != settings.end(); ++it)
            map.insert(it.key(), it.value());
        answer.insert(space, map);
    };
    add(kAppearance, appearance_);
    for (auto it = others_.begin(); it != others_.end(); ++it)
        add(it.key(), it.value());
    bus_.send(call.createReply(QVariant::fromValue(answer)));
}

void SettingsPortalDouble::Change(const QString& key, const QVariant& value)
{
    appearance_[key] = value;
    // The QDBusVariant wrapper makes the third argument a D-Bus variant, whatever type the value
    // has.
    SendSignal(QStringLiteral("SettingChanged"), {kAppearance, key, QVariant::fromValue(QDBusVariant(value))});
}

void SettingsPortalDouble::SendSignal(const QString& name, const QList<QVariant>& arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, name);
    signal.setArguments(arguments);
    bus_.send(signal);
}

} // namespace test_support
