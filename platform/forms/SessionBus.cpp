// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "forms/SessionBus.h"

#include <QByteArray>
#include <QGuiApplication>

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#if MULTIPLES_HAVE_XCB && MULTIPLES_HAVE_PLATFORM_ACCESSIBILITY
#include <QtGui/qguiapplication_platform.h>
#if QT_CONFIG(xcb) && QT_CONFIG(accessibility)
#include <QMetaObject>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <xcb/xcb.h>
#define MULTIPLES_READ_X_BUS 1
#endif
#endif

namespace forms {

namespace {

constexpr unsigned char kSpace = 0x20;
constexpr unsigned char kDelete = 0x7F;

// The longest address taken from the display: D-Bus addresses are short
// (a socket path and a guid); anything longer is no address of a bus.
constexpr std::size_t kMostAddressBytes = 4096;

bool IsSocket(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

#if MULTIPLES_READ_X_BUS
// Qt's accessibility bridge connects to the bus AT_SPI_BUS_ADDRESS names as
// it is made, and says "enabled" from within its constructor, before it
// listens for that (Qt 6.4): the connection is made and never used. Made
// here, it is told again once it listens. Telling a bridge that heard it
// changes nothing.
void EnableAccessibilityBridge()
{
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    QPlatformAccessibility* accessibility = integration != nullptr ? integration->accessibility() : nullptr;
    auto* bridge = dynamic_cast<QObject*>(accessibility);
    if (bridge == nullptr || bridge->metaObject()->indexOfMethod("enabledChanged(bool)") < 0)
        return;
    QMetaObject::invokeMethod(bridge, "enabledChanged", Qt::DirectConnection, Q_ARG(bool, true));
}
#endif

} // namespace

bool IsBusAddress(const char* data, std::size_t length)
{
    if (length == 0 || length > kMostAddressBytes)
        return false;
    bool colon = false;
    for (std::size_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        // Printable ASCII only: no controls, blanks, DEL or other bytes.
        if (c <= kSpace || c >= kDelete)
            return false;
        colon = colon || (c == ':' && i > 0);
    }
    return colon;
}

bool AvoidSessionBusAutolaunch()
{
    const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (named != nullptr && *named != '\0')
        return false;
    // Where a user's session puts its bus; libdbus looks there before it
    // would start one.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder =
        runtime != nullptr && *runtime == '/' ? std::string(runtime) : "/run/user/" + std::to_string(getuid());
    const std::string socket = folder + "/bus";
    if (IsSocket(socket))
        return false;
    // Named as that place, which holds no bus: connecting fails at once.
    return setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1) == 0;
}

bool UsePublishedAccessibilityBus()
{
    if (!qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS"))
        return false;
#if MULTIPLES_READ_X_BUS
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen == nullptr)
        return false;
    static const char kName[] = "AT_SPI_BUS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr);
    if (atom == nullptr)
        return false;
    const xcb_atom_t property = atom->atom;
    std::free(atom);
    if (property == XCB_ATOM_NONE)
        return false;
    // One byte more than an address may have: a longer value is refused
    // whole, never cut to an address it is not.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, screen->root, property, XCB_ATOM_STRING, 0, kMostAddressBytes / 4 + 1),
        nullptr);
    if (reply == nullptr)
        return false;
    const auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply));
    const QByteArray address(static_cast<const char*>(xcb_get_property_value(reply)), static_cast<qsizetype>(length));
    const bool usable = reply->format == 8 && reply->bytes_after == 0 && IsBusAddress(address.constData(), length);
    std::free(reply);
    if (!usable || !qputenv("AT_SPI_BUS_ADDRESS", address))
        return false;
    EnableAccessibilityBridge();
    return true;
#else
    return false;
#endif
}

} // namespace forms
