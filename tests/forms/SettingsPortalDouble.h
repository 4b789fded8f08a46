// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#pragma once
// A settings portal of the tests' own: org.freedesktop.portal.Settings at
// /org/freedesktop/portal/desktop under the name org.freedesktop.portal.Desktop,
// on a connection of its own to the session bus (a private one: the tests
// run under dbus-run-session). It answers ReadAll from the settings it is
// given, of any type, holds its answers when told to, and sends
// SettingChanged as a portal does.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace test_support {

class SettingsPortalDouble final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Connects as `connectionName` and takes the portal's name. Check
    // Registered().
    explicit SettingsPortalDouble(const QString& connectionName);
    ~SettingsPortalDouble() override;
    Q_DISABLE_COPY_MOVE(SettingsPortalDouble)

    bool Registered() const noexcept { return registered_; }

    // A setting of the appearance namespace as ReadAll answers it; `value`
    // goes into the answer's variant as it is (a uint, a string, ...).
    void Set(const QString& key, const QVariant& value) { appearance_[key] = value; }
    // Settings in another namespace, answered only when that one is asked.
    void SetOther(const QString& space, const QString& key, const QVariant& value) { others_[space][key] = value; }
    // Answers of another shape: ReadAll's reply carries `arguments` instead.
    void AnswerWith(QList<QVariant> arguments) { override_ = std::move(arguments), overridden_ = true; }
    // While held, calls wait; Release answers them.
    void Hold() { held_ = true; }
    void Release();
    int Calls() const noexcept { return calls_; }

    // Sets the setting and sends SettingChanged(namespace, key, v value).
    void Change(const QString& key, const QVariant& value);
    // Sends a signal of the portal's interface with any arguments.
    void SendSignal(const QString& name, const QList<QVariant>& arguments);

public slots:
    void ReadAll(const QStringList& namespaces);

private:
    void Answer(const QDBusMessage& call, const QStringList& namespaces);

    QDBusConnection bus_;
    bool registered_ = false;
    QMap<QString, QVariant> appearance_;
    QMap<QString, QMap<QString, QVariant>> others_;
    QList<QVariant> override_;
    bool overridden_ = false;
    bool held_ = false;
    QList<std::pair<QDBusMessage, QStringList>> waiting_;
    int calls_ = 0;
};

} // namespace test_support
