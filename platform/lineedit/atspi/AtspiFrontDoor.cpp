// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "lineedit/atspi/AtspiFrontDoor.h"

#include <QVariant>
#include <QXmlStreamReader>

#include <deque>
#include <initializer_list>
#include <utility>

namespace {

const char* const kProperties = "org.freedesktop.DBus.Properties";
const char* const kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
// The objects of a program are of a few kinds: a frame, a button, a label,
// an edit, the application. More descriptions than this are not kept.
constexpr std::size_t kMostKept = 32;

lineedit::atspi::Declared Parse(const QString& xml)
{
    lineedit::atspi::Declared declared;
    // An object describes its interfaces one after the other, and the
    // connection puts them in a node.
    const QString trimmed = xml.trimmed();
    QXmlStreamReader reader(trimmed.startsWith(u"<!") || trimmed.startsWith(u"<node")
                                ? trimmed
                                : QStringLiteral("<node>") + trimmed + QStringLiteral("</node>"));
    lineedit::atspi::DeclaredInterface* interface = nullptr;
    QString* method = nullptr;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (reader.name() == u"method")
                method = nullptr;
            else if (reader.name() == u"interface")
                interface = nullptr, method = nullptr;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        const QXmlStreamAttributes attributes = reader.attributes();
        if (name == u"interface") {
            interface = &declared[attributes.value(QLatin1String("name")).toString()];
        } else if (interface != nullptr && name == u"method") {
            method = &interface->Methods[attributes.value(QLatin1String("name")).toString()];
            method->clear();
        } else if (interface != nullptr && name == u"property") {
            const QString property = attributes.value(QLatin1String("name")).toString();
            if (!interface->Writable.contains(property))
                interface->Properties.append(property);
            interface->Writable[property] = attributes.value(QLatin1String("access")).contains(u"write");
        } else if (method != nullptr && name == u"arg") {
            // A method's argument is one it takes unless it says otherwise.
            if (attributes.value(QLatin1String("direction")) != u"out")
                method->append(attributes.value(QLatin1String("type")));
        }
    }
    // The interfaces every object has, which the connection adds to what
    // the object says of itself.
    const auto standard = [&declared](const char* named,
                                      std::initializer_list<std::pair<const char*, const char*>> methods) {
        lineedit::atspi::DeclaredInterface& in = declared[QString::fromLatin1(named)];
        for (const auto& [name, signature] : methods)
            in.Methods.insert(QString::fromLatin1(name), QString::fromLatin1(signature));
    };
    standard(kProperties, {{"Get", "ss"}, {"Set", "ssv"}, {"GetAll", "s"}});
    standard("org.freedesktop.DBus.Introspectable", {{"Introspect", ""}});
    standard("org.freedesktop.DBus.Peer", {{"Ping", ""}, {"GetMachineId", ""}});
    return declared;
}

// The interface and property a Properties call names, when it names them
// as strings.
std::optional<std::pair<QString, QString>> Named(const QDBusMessage& message)
{
    const QList<QVariant> args = message.arguments();
    if (args.isEmpty() || args.at(0).metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    QString property;
    if (args.size() > 1) {
        if (args.at(1).metaType() != QMetaType::fromType<QString>())
            return std::nullopt;
        property = args.at(1).toString();
    }
    return std::pair{args.at(0).toString(), property};
}

} // namespace

namespace lineedit::atspi {

const Declared& DeclaredBy(const QString& xml)
{
    static std::deque<std::pair<QString, Declared>> kept;
    for (const auto& [text, declared] : kept)
        if (text == xml)
            return declared;
    if (kept.size() >= kMostKept)
        kept.pop_back();
    kept.emplace_front(xml, Parse(xml));
    return kept.front().second;
}

std::optional<Refusal> RefusalOf(const QDBusMessage& message, const Declared& declared)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return std::nullopt;
    const QString interface = message.interface();
    const QString member = message.member();
    const auto found = declared.constFind(interface);
    if (interface.isEmpty() || found == declared.constEnd())
        return Refusal{"org.freedesktop.DBus.Error.UnknownInterface",
                       QStringLiteral("%1 has no interface \"%2\"").arg(message.path(), interface)};
    const auto method = found->Methods.constFind(member);
    // The bridge answers a few calls it does not describe (GetInterfaces,
    // GetHelpText, GetAccessibleId…), none with arguments.
    if (method == found->Methods.constEnd() && message.signature().isEmpty() && interface != QLatin1String(kProperties))
        return std::nullopt;
    if (method == found->Methods.constEnd())
        return Refusal{"org.freedesktop.DBus.Error.UnknownMethod",
                       QStringLiteral("%1 has no method %2").arg(interface, member)};
    if (message.signature() != *method)
        return Refusal{
            kInvalidArgs,
            QStringLiteral("%1.%2 takes (%3), not (%4)").arg(interface, member, *method, message.signature())};
    if (interface != QLatin1String(kProperties))
        return std::nullopt;
    // The interface and the property a Properties call names are the
    // object's own, and a property written may be.
    const std::optional<std::pair<QString, QString>> named = Named(message);
    const auto of = named ? declared.constFind(named->first) : declared.constEnd();
    if (of == declared.constEnd())
        return Refusal{kInvalidArgs, QStringLiteral("%1 has no such interface").arg(message.path())};
    if (member == QLatin1String("GetAll"))
        return std::nullopt;
    const auto writable = of->Writable.constFind(named->second);
    if (writable == of->Writable.constEnd())
        return Refusal{kInvalidArgs, QStringLiteral("%1 has no property \"%2\"").arg(named->first, named->second)};
    if (member == QLatin1String("Set") && !*writable)
        return Refusal{"org.freedesktop.DBus.Error.PropertyReadOnly",
                       QStringLiteral("%1.%2 is read-only").arg(named->first, named->second)};
    return std::nullopt;
}

} // namespace lineedit::atspi
