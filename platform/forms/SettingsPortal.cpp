// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

#include "forms/SettingsPortal.h"

#include "forms/DesktopPalette.h"
#include "runtime/Boundary.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>

#if MULTIPLES_HAVE_QT_DBUS
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QObject>
#include <QStringList>
#include <QTimer>
#endif

namespace forms {

#if MULTIPLES_HAVE_QT_DBUS

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kContrast = QStringLiteral("contrast");

// How long the portal may take to answer at all; a later answer is none.
constexpr int kCallTimeoutMs = 10000;

// The most namespaces and settings in one answer: a portal asked for one
// namespace has a few settings in it (GNOME's has four). An answer with
// more is refused whole, never read in part.
constexpr int kMostEntries = 256;

// Reads the settings of the appearance namespace from ReadAll's answer,
// a{sa{sv}}, into `look`. Returns false, `look` unchanged, for an answer of
// another shape or with too many entries.
bool ReadAppearance(const QDBusMessage& reply, DesktopLook& look)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("a{sa{sv}}") ||
        reply.arguments().size() != 1)
        return false;
    const auto all = qvariant_cast<QDBusArgument>(reply.arguments().constFirst());
    DesktopLook read = look;
    int entries = 0;
    all.beginMap();
    while (!all.atEnd()) {
        all.beginMapEntry();
        QString space;
        all >> space;
        all.beginMap();
        while (!all.atEnd()) {
            if (++entries > kMostEntries) {
                // Left as entered: each level's reader is freed as it ends.
                all.endMap();
                all.endMapEntry();
                all.endMap();
                return false;
            }
            all.beginMapEntry();
            QString key;
            QDBusVariant value;
            all >> key >> value;
            all.endMapEntry();
            if (space != kAppearance)
                continue;
            if (key == kColorScheme) {
                if (const auto scheme = ColorSchemeFromSetting(value.variant()))
                    read.Scheme = *scheme;
            } else if (key == kContrast) {
                if (const auto high = HighContrastFromSetting(value.variant()))
                    read.HighContrast = *high;
            }
        }
        all.endMap();
        all.endMapEntry();
    }
    all.endMap();
    look = read;
    return true;
}

// Follows the portal: its first answer, then its SettingChanged signals.
class DesktopColorsFollower final : public QObject {
    Q_OBJECT

public:
    explicit DesktopColorsFollower(QPalette standard) : QObject(qApp), standard_(std::move(standard)) {}

    // Asks, and listens for changes. False when there is no session bus.
    bool Start(std::chrono::milliseconds firstAnswer)
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        // Signals only from the portal's owner: Qt matches the sender.
        bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(settingChanged(QDBusMessage)));
        QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ReadAll"));
        ask << QStringList{kAppearance};
        // No portal started on our account: a desktop without one stays as it is.
        ask.setAutoStartService(false);
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, kCallTimeoutMs), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            runtime::Guarded([&] {
                call->deleteLater();
                DesktopLook look = look_;
                if (ReadAppearance(call->reply(), look))
                    Apply(look);
            });
        });
        if (firstAnswer.count() > 0 && !watcher->isFinished()) {
            // Only the answer, or the time, ends this wait; no input is taken.
            QEventLoop wait;
            QTimer::singleShot(firstAnswer, &wait, &QEventLoop::quit);
            connect(watcher, &QDBusPendingCallWatcher::finished, &wait, &QEventLoop::quit);
            wait.exec(QEventLoop::ExcludeUserInputEvents);
        }
        return true;
    }

private slots:
    // SettingChanged(s namespace, s key, v value), checked as it comes.
    void settingChanged(const QDBusMessage& message)
    {
        runtime::Guarded([&] {
            const QList<QVariant> args = message.arguments();
            if (message.signature() != QLatin1String("ssv") || args.size() != 3 || args[0].toString() != kAppearance)
                return;
            const QString key = args[1].toString();
            const QVariant value = qvariant_cast<QDBusVariant>(args[2]).variant();
            DesktopLook look = look_;
            if (key == kColorScheme) {
                const auto scheme = ColorSchemeFromSetting(value);
                if (!scheme)
                    return;
                look.Scheme = *scheme;
            } else if (key == kContrast) {
                const auto high = HighContrastFromSetting(value);
                if (!high)
                    return;
                look.HighContrast = *high;
            } else {
                return;
            }
            Apply(look);
        });
    }

private:
    void Apply(DesktopLook look)
    {
        if (look == look_)
            return;
        look_ = look;
        QApplication::setPalette(PaletteFor(look, standard_));
    }

    QPalette standard_;
    DesktopLook look_; // what the application's palette shows
};

} // namespace

QObject* FollowDesktopColors(std::chrono::milliseconds firstAnswer)
{
    if (qApp == nullptr)
        return nullptr;
    // A palette other than the style's own is the platform theme's (KDE's
    // colours, a configuration tool's): the desktop's colours are there.
    const QPalette standard = QApplication::palette();
    if (const QStyle* style = QApplication::style(); style == nullptr || standard != style->standardPalette())
        return nullptr;
    auto* follower = new DesktopColorsFollower(standard);
    if (follower->Start(firstAnswer))
        return follower;
    delete follower;
    return nullptr;
}

#else

QObject* FollowDesktopColors(std::chrono::milliseconds)
{
    return nullptr;
}

#endif

} // namespace forms

#if MULTIPLES_HAVE_QT_DBUS
#include "SettingsPortal.moc"
#endif
