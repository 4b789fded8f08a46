// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Properties.GetAll of the objects Qt's bridge serves, answered here: the
// bridge cannot answer it (it reads a second argument GetAll has not). The
// values are those the bridge gives for each property read alone (Get),
// from the same accessible objects; a property of which nothing is known
// here is left out, and can still be read alone.

#include "lineedit/atspi/AtspiProperties.h"

#include "lineedit/atspi/AtspiText.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

namespace {

const char* const kTree = "/org/a11y/atspi/accessible";
const char* const kRoot = "/org/a11y/atspi/accessible/root";
const char* const kNull = "/org/a11y/atspi/null";

// The path of `iface` as the bridge names it.
QString PathOfInterface(QAccessibleInterface* iface)
{
    if (iface == nullptr || !iface->isValid())
        return QString::fromLatin1(kNull);
    if (iface->role() == QAccessible::Application)
        return QString::fromLatin1(kRoot);
    return QString::fromLatin1(kTree) + u'/' + QString::number(QAccessible::uniqueId(iface));
}

// An object reference, (so): the bus name and the path.
QVariant Reference(const QDBusConnection& bus, const QString& path)
{
    QDBusArgument reference;
    reference.beginStructure();
    reference << bus.baseService() << QDBusObjectPath(path);
    reference.endStructure();
    return QVariant::fromValue(reference);
}

// The actions the bridge counts: the object's own, and stepping its value
// up and down where it has a value.
QStringList ActionsOf(QAccessibleInterface& iface)
{
    QStringList actions;
    if (QAccessibleActionInterface* own = iface.actionInterface())
        actions = own->actionNames();
    if (iface.valueInterface() != nullptr)
        for (const QString& step :
             {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()})
            if (!actions.contains(step))
                actions.append(step);
    return actions;
}

std::optional<QVariant> ValueOf(QAccessibleInterface& iface, const QString& interface, const QString& name,
                                const QDBusConnection& bus, const std::optional<int>& applicationId)
{
    if (interface == QLatin1String("org.a11y.atspi.Accessible")) {
        if (name == QLatin1String("Name"))
            return iface.text(QAccessible::Name);
        if (name == QLatin1String("Description"))
            return iface.text(QAccessible::Description);
        if (name == QLatin1String("ChildCount"))
            return iface.childCount();
        // The application's parent is the registry's object the bridge
        // was given: left out.
        if (name == QLatin1String("Parent") && iface.role() != QAccessible::Application)
            return Reference(bus, PathOfInterface(iface.parent()));
    } else if (interface == QLatin1String("org.a11y.atspi.Action")) {
        if (name == QLatin1String("NActions"))
            return static_cast<int>(ActionsOf(iface).size());
    } else if (interface == QLatin1String("org.a11y.atspi.Value")) {
        QAccessibleValueInterface* value = iface.valueInterface();
        if (value == nullptr)
            return std::nullopt;
        if (name == QLatin1String("CurrentValue"))
            return value->currentValue().toDouble();
        if (name == QLatin1String("MinimumValue"))
            return value->minimumValue().toDouble();
        if (name == QLatin1String("MaximumValue"))
            return value->maximumValue().toDouble();
        if (name == QLatin1String("MinimumIncrement"))
            return value->minimumStepSize().toDouble();
    } else if (interface == QLatin1String("org.a11y.atspi.Text")) {
        QAccessibleTextInterface* text = iface.textInterface();
        if (text == nullptr)
            return std::nullopt;
        if (name == QLatin1String("CharacterCount"))
            return text->characterCount();
        if (name == QLatin1String("CaretOffset"))
            return text->cursorPosition();
    } else if (interface == QLatin1String("org.a11y.atspi.Application")) {
        if (name == QLatin1String("ToolkitName"))
            return QStringLiteral("Qt");
        if (name == QLatin1String("Version"))
            return QString::fromLatin1(qVersion());
        if (name == QLatin1String("Id"))
            return applicationId.value_or(0);
    }
    return std::nullopt;
}

} // namespace

namespace lineedit::atspi {

QAccessibleInterface* AccessibleAt(const QString& path)
{
    if (path == QLatin1String(kRoot))
        return QAccessible::queryAccessibleInterface(QGuiApplication::instance());
    const QString prefix = QString::fromLatin1(kTree) + u'/';
    if (!path.startsWith(prefix))
        return nullptr;
    bool ok = false;
    const QAccessible::Id id = QStringView(path).mid(prefix.size()).toUInt(&ok, 10);
    if (!ok)
        return nullptr;
    QAccessibleInterface* iface = QAccessible::accessibleInterface(id);
    return iface != nullptr && iface->isValid() ? iface : nullptr;
}

void AnswerAllProperties(const QDBusMessage& message, const QDBusConnection& bus, const DeclaredInterface& declared,
                         const std::optional<int>& applicationId)
{
    QAccessibleInterface* iface = AccessibleAt(message.path());
    const QString interface = message.arguments().value(0).toString();
    if (iface == nullptr) {
        ReplyError(message, bus, "org.freedesktop.DBus.Error.UnknownObject",
                   QStringLiteral("no object at %1").arg(message.path()));
        return;
    }
    QVariantMap all;
    for (const QString& name : declared.Properties)
        if (const std::optional<QVariant> value = ValueOf(*iface, interface, name, bus, applicationId))
            all.insert(name, *value);
    bus.send(message.createReply(QVariantList{all}));
}

} // namespace lineedit::atspi
