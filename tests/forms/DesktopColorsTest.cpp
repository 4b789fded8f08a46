// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The desktop's colours: the palettes for each look keep every text readable
// (selected, disabled and placeholder text too), the portal's values are
// taken only in their own type, and the follower takes the look from a
// settings portal of the test's own on the private session bus: at start,
// late, changed while a form is up, and not from a stranger or an answer of
// another shape. Run under dbus-run-session.

#include "forms/DesktopPalette.h"
#include "forms/Form.h"
#include "forms/SettingsPortal.h"

#include "SettingsPortalDouble.h"
#include "support/Contrast.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStyle>
#include <QtTest>

#include <array>
#include <chrono>
#include <memory>

using forms::ColorScheme;
using forms::DesktopLook;
using test_support::ContrastRatio;
using test_support::SettingsPortalDouble;

namespace {

using namespace std::chrono_literals;

// Checks PaletteFor by contrast ratios first, then uses it to work out what the application
// palette should become. A portal case loads a double on the session bus before it starts the
// follower, because the follower's first query reads those settings. Later changes arrive as bus
// signals, so they are waited for with the QTRY macros. The application palette is shared by all
// cases: initTestCase saves it, and cleanup deletes the follower and puts the palette back. The
// form cases also grab the window and measure the painted pixels.
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kContrast = QStringLiteral("contrast");

// Long enough for any machine to answer in: the test never waits it out
// unless the follower is broken.
constexpr auto kFirstAnswer = 30s;

// None of the controls names a click handler, which lets the form pass ReadLayout an empty method
// list. The gap between the caption (rows 8 to 20) and the field (from row 30) is sampled as plain
// window background later.
constexpr std::array<forms::StoredControl, 3> kControls{{
    {"Caption", forms::ControlKind::Label, 8, 8, 60, 13, "Caption", forms::kNoTabOrder, nullptr},
    {"Edit", forms::ControlKind::Edit, 8, 30, 100, 21, "123", 0, nullptr},
    {"Button", forms::ControlKind::Button, 8, 60, 75, 25, "Go", 1, nullptr},
}};

// Its colours are system colours, not fixed ones, so a change of the application palette has to
// show in the window and in its three controls.
class TColorsForm final : public TForm {
    Q_OBJECT

public:
    TLabel* Caption = nullptr;
    TEdit* Edit = nullptr;
    TButton* Button = nullptr;

    TColorsForm()
    {
        // ReadLayout finds a control's member by its stored name, so these names must match
        // kControls, and each member's class must fit the stored kind.
        static constexpr std::array<forms::PublishedField<TColorsForm>, 3> fields{{
            {"Caption", &TColorsForm::Caption},
            {"Edit", &TColorsForm::Edit},
            {"Button", &TColorsForm::Button},
        }};
        static const forms::StoredForm layout{
            .Left = 10,
            .Top = 10,
            .Width = 200,
            .Height = 150,
            .Caption = "Colours",
            .Color = forms::TColor::clBtnFace,
            .Font = {.Charset = forms::TFontCharset::DEFAULT_CHARSET,
                     .Color = forms::TColor::clWindowText,
                     .Height = -11,
                     .Name = "MS Sans Serif"},
            .PixelsPerInch = 96,
            .TextHeight = 13,
            .OldCreateOrder = false,
            .Controls = kControls,
        };
        ReadLayout<TColorsForm>(layout, *this, fields, {});
    }
};

// Looks at the window background alone, so a palette with light text on a mid-toned window does
// not count as dark.
bool IsDark(const QPalette& palette)
{
    return test_support::RelativeLuminance(palette.color(QPalette::Active, QPalette::Window)) < 0.2;
}

} // namespace

// Qt Test runs initTestCase once, then the tests in the order declared, with cleanup after every
// data row and not just after each function.
class DesktopColorsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void palettesKeepTextReadable_data();
    void palettesKeepTextReadable();
    void noPreferenceAndLightKeepQtsPalette();
    void settingValues_data();
    void settingValues();

    void firstAnswerIsTheStartingLook_data();
    void firstAnswerIsTheStartingLook();
    void aLateAnswerIsTakenWhenItComes();
    void changesWhileAFormIsUp();
    void focusFrameStandsOut_data();
    void focusFrameStandsOut();
    void strangersAndOtherShapesChangeNothing_data();
    void strangersAndOtherShapesChangeNothing();
    void aThemesPaletteIsLeftAlone();

private:
    std::unique_ptr<SettingsPortalDouble> NewPortal();

    // The base from which every expected palette is made, taken before any case has set another
    // one.
    QPalette standard_;
    // A QPointer turns null when its object dies, so a case may delete the follower halfway
    // through and cleanup can still delete the pointer: deleting null does nothing.
    QPointer<QObject> follower_;
    // Counts over the whole run, never reset, so that no two doubles share a name.
    int portals_ = 0;
};

void DesktopColorsTest::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    standard_ = QApplication::palette();
    // The follower is expected to stand back when a theme has set its own palette (see
    // aThemesPaletteIsLeftAlone). If the run started with one, the cases that need a follower
    // would fail, so this stops them early.
    QCOMPARE(standard_, QApplication::style()->standardPalette());
}

void DesktopColorsTest::cleanup()
{
    // The follower goes first: while it lives it could still react to a signal and set a palette
    // over the restored one.
    delete follower_;
    QApplication::setPalette(standard_);
}

std::unique_ptr<SettingsPortalDouble> DesktopColorsTest::NewPortal()
{
    auto portal = std::make_unique<SettingsPortalDouble>(QStringLiteral("portal-%1").arg(++portals_));
    // A double that could not register comes back as null, and callers must check for that before
    // using it. The unused double is destroyed on return.
    return portal->Registered() ? std::move(portal) : nullptr;
}

void DesktopColorsTest::palettesKeepTextReadable_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<bool>("high");
    QTest::addColumn<double>("least");
    // The plain light and no-preference looks have no row, because PaletteFor gives back its base
    // palette for them; the next test covers that.
    QTest::newRow("dark") << int(ColorScheme::Dark) << false << 4.5;
    QTest::newRow("high contrast") << int(ColorScheme::NoPreference) << true << 7.0;
    QTest::newRow("high contrast, light") << int(ColorScheme::Light) << true << 7.0;
    QTest::newRow("high contrast, dark") << int(ColorScheme::Dark) << true << 7.0;
}

void DesktopColorsTest::palettesKeepTextReadable()
{
    QFETCH(int, scheme);
    QFETCH(bool, high);
    QFETCH(double, least);
    const DesktopLook look{static_cast<ColorScheme>(scheme), high};
    const QPalette palette = forms::PaletteFor(look, standard_);
    // High contrast with no preference must come out light: a dark window is accepted for
    // ColorScheme::Dark alone.
    QCOMPARE(IsDark(palette), look.Scheme == ColorScheme::Dark);

    struct Pair {
        QPalette::ColorRole Text, Background;
    };
    constexpr std::array<Pair, 5> kTexts{{
        {QPalette::WindowText, QPalette::Window},
        {QPalette::Text, QPalette::Base},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::HighlightedText, QPalette::Highlight},
        {QPalette::ToolTipText, QPalette::ToolTipBase},
    }};
    // The Disabled group is left out of this loop because it is held to a lower ratio, 3.0,
    // further down.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (const Pair& pair : kTexts) {
            const double ratio = ContrastRatio(palette.color(group, pair.Text), palette.color(group, pair.Background));
            QVERIFY2(ratio >= least,
                     qPrintable(QStringLiteral("group %1, role %2: %3").arg(group).arg(pair.Text).arg(ratio)));
        }
        // The selection stands out from the field, the placeholder is read.
        QVERIFY(ContrastRatio(palette.color(group, QPalette::Highlight), palette.color(group, QPalette::Base)) >= 1.5);
        // Placeholder text is held to 4.5 in every row, also in the high contrast rows where the
        // other text needs 7.0.
        QVERIFY(ContrastRatio(palette.color(group, QPalette::PlaceholderText), palette.color(group, QPalette::Base)) >=
                4.5);
    }
    // Disabled text is readable on its window and its field, and looks
    // unlike enabled text.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        const QColor disabled = palette.color(QPalette::Disabled, role);
        // Three text roles against three backgrounds make nine pairs, so a role must be readable
        // also on a background it is not normally paired with.
        for (const QPalette::ColorRole background : {QPalette::Window, QPalette::Base, QPalette::Button})
            QVERIFY(ContrastRatio(disabled, palette.color(QPalette::Disabled, background)) >= 3.0);
        QVERIFY(disabled != palette.color(QPalette::Active, role));
    }
    QVERIFY(ContrastRatio(palette.color(QPalette::Disabled, QPalette::HighlightedText),
                          palette.color(QPalette::Disabled, QPalette::Highlight)) >= 3.0);
}

void DesktopColorsTest::noPreferenceAndLightKeepQtsPalette()
{
    QPalette odd = standard_;
    // A colour no style would choose shows that the palette passed in is returned as it is, and
    // not a fresh standard palette.
    odd.setColor(QPalette::Window, Qt::magenta);
    for (const ColorScheme scheme : {ColorScheme::NoPreference, ColorScheme::Light})
        QCOMPARE(forms::PaletteFor({scheme, false}, odd), odd);
}

void DesktopColorsTest::settingValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("scheme"); // -1: no value
    QTest::addColumn<int>("high");   // -1: no value
    // Wraps a value in the D-Bus variant type, giving a QVariant that holds a QDBusVariant and not
    // the bare value.
    const auto inVariant = [](const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); };
    QTest::newRow("0") << QVariant(0U) << int(ColorScheme::NoPreference) << 0;
    // One value is given to both readers: 1 means dark to the scheme reader and high contrast to
    // the other. In the next row 2 means light to the first, and plain contrast to the second.
    QTest::newRow("1") << QVariant(1U) << int(ColorScheme::Dark) << 1;
    QTest::newRow("2") << QVariant(2U) << int(ColorScheme::Light) << 0;
    // A number outside the known ones still counts as an answer, namely the default, and differs
    // from a value of the wrong type, which gives none.
    QTest::newRow("unknown number") << QVariant(0xFFFFFFFFU) << int(ColorScheme::NoPreference) << 0;
    QTest::newRow("1 in a variant") << inVariant(1U) << int(ColorScheme::Dark) << 1;
    // One layer of variant is unwrapped, as the row before shows, but what lies in a second layer
    // is refused.
    QTest::newRow("two variants deep") << inVariant(inVariant(1U)) << -1 << -1;
    // QVariant would convert this and several of the rows below to an unsigned 1 if asked. The
    // readers must therefore check the stored type and not rely on toUInt().
    QTest::newRow("signed") << QVariant(1) << -1 << -1;
    QTest::newRow("64-bit") << QVariant(quint64{1}) << -1 << -1;
    QTest::newRow("byte") << QVariant::fromValue(uchar{1}) << -1 << -1;
    QTest::newRow("string") << QVariant(QStringLiteral("1")) << -1 << -1;
    QTest::newRow("string in a variant") << inVariant(QStringLiteral("dark")) << -1 << -1;
    QTest::newRow("boolean") << QVariant(true) << -1 << -1;
    QTest::newRow("nothing") << QVariant() << -1 << -1;
}

void DesktopColorsTest::settingValues()
{
    QFETCH(QVariant, value);
    QFETCH(int, scheme);
    QFETCH(int, high);
    const std::optional<ColorScheme> readScheme = forms::ColorSchemeFromSetting(value);
    const std::optional<bool> readHigh = forms::HighContrastFromSetting(value);
    // An empty optional becomes -1, which keeps "no value" apart from a real 0 or false.
    QCOMPARE(readScheme ? int(*readScheme) : -1, scheme);
    QCOMPARE(readHigh ? int(*readHigh) : -1, high);
}

void DesktopColorsTest::firstAnswerIsTheStartingLook_data()
{
    QTest::addColumn<QVariant>("scheme");
    QTest::addColumn<QVariant>("contrast");
    QTest::addColumn<int>("expectScheme");
    QTest::addColumn<bool>("expectHigh");
    QTest::newRow("light") << QVariant(2U) << QVariant(0U) << int(ColorScheme::Light) << false;
    // An invalid QVariant in the contrast column means that the portal has no such key at all; the
    // test then skips the Set call.
    QTest::newRow("no preference") << QVariant(0U) << QVariant() << int(ColorScheme::NoPreference) << false;
    QTest::newRow("dark") << QVariant(1U) << QVariant(0U) << int(ColorScheme::Dark) << false;
    QTest::newRow("dark, no contrast key") << QVariant(1U) << QVariant() << int(ColorScheme::Dark) << false;
    QTest::newRow("high contrast") << QVariant(0U) << QVariant(1U) << int(ColorScheme::NoPreference) << true;
    QTest::newRow("dark, high contrast") << QVariant(1U) << QVariant(1U) << int(ColorScheme::Dark) << true;
}

void DesktopColorsTest::firstAnswerIsTheStartingLook()
{
    QFETCH(QVariant, scheme);
    QFETCH(QVariant, contrast);
    QFETCH(int, expectScheme);
    QFETCH(bool, expectHigh);
    auto portal = NewPortal();
    QVERIFY(portal);
    portal->Set(kColorScheme, scheme);
    if (contrast.isValid())
        portal->Set(kContrast, contrast);
    // Another namespace's settings of the same names are not the look's.
    portal->SetOther(QStringLiteral("org.gnome.desktop.interface"), kColorScheme, QVariant(2U));
    // The portal must be loaded by now, since the settings are read inside this call. The other
    // namespace says light, so in the dark rows a mix-up of namespaces would show.
    follower_ = forms::FollowDesktopColors(kFirstAnswer);
    QVERIFY(follower_);
    // Taken before the follower returned: the first window opens in it.
    QCOMPARE(portal->Calls(), 1);
    const QPalette expected = forms::PaletteFor({static_cast<ColorScheme>(expectScheme), expectHigh}, standard_);
    // A plain compare, not a QTRY one, so the palette must be right without another turn of the
    // event loop.
    QCOMPARE(QApplication::palette(), expected);
}

void DesktopColorsTest::aLateAnswerIsTakenWhenItComes()
{
    // No portal at all: the follower listens, the palette stays.
    follower_ = forms::FollowDesktopColors(kFirstAnswer);
    QVERIFY(follower_);
    QCOMPARE(QApplication::palette(), standard_);
    // Without this the first follower would still be listening when the portal appears, and the
    // count of calls below could include its query.
    delete follower_;

    auto portal = NewPortal();
    QVERIFY(portal);
    portal->Set(kColorScheme, QVariant(1U));
    // Held before the follower starts, so that its query gets no answer within the 1 ms it is
    // allowed.
    portal->Hold();
    follower_ = forms::FollowDesktopColors(1ms);
    QVERIFY(follower_);
    QCOMPARE(QApplication::palette(), standard_);
    // The follower may give up waiting before the double has seen the query. Releasing only after
    // the call has arrived makes sure there is an answer to release.
    QTRY_COMPARE(portal->Calls(), 1);
    portal->Release();
    QTRY_VERIFY(IsDark(QApplication::palette()));
}

void DesktopColorsTest::changesWhileAFormIsUp()
{
    auto portal = NewPortal();
    QVERIFY(portal);
    portal->Set(kColorScheme, QVariant(2U));
    follower_ = forms::FollowDesktopColors(kFirstAnswer);
    QVERIFY(follower_);
    TColorsForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QColor light = form.palette().color(QPalette::Window);
    QCOMPARE(light, standard_.color(QPalette::Button)); // clBtnFace

    // Key and Value are the one setting that changes; Look is the whole state afterwards, with the
    // other setting as earlier steps left it.
    struct Step {
        const char* Key = nullptr;
        uint Value = 0;
        DesktopLook Look;
    };
    // Each step changes one key, so the follower must remember the other. Contrast 1 after dark
    // gives dark with high contrast; scheme 0 then drops the dark but keeps the high contrast.
    const std::array<Step, 5> steps{{
        {"color-scheme", 1, {ColorScheme::Dark, false}},
        {"contrast", 1, {ColorScheme::Dark, true}},
        {"color-scheme", 0, {ColorScheme::NoPreference, true}},
        {"contrast", 0, {ColorScheme::NoPreference, false}},
        {"color-scheme", 1, {ColorScheme::Dark, false}},
    }};
    for (const Step& step : steps) {
        portal->Change(QString::fromUtf8(step.Key), QVariant(step.Value));
        // Built from the saved standard palette, not from the current one. If the follower built
        // on its own last result, colours of an earlier look would remain and the compare would
        // fail.
        const QPalette expected = forms::PaletteFor(step.Look, standard_);
        QTRY_COMPARE(QApplication::palette(), expected);
        // The layout's system colours are the desktop's now, in the window
        // and in each control.
        QTRY_COMPARE(form.palette().color(QPalette::Window), expected.color(QPalette::Button));
        // Once the window has its new colour the controls are compared without waiting, so they
        // must have been updated along with it.
        QCOMPARE(form.palette().color(QPalette::WindowText), expected.color(QPalette::WindowText));
        QCOMPARE(form.Caption->palette().color(QPalette::WindowText), expected.color(QPalette::WindowText));
        QCOMPARE(form.Edit->palette().color(QPalette::Base), expected.color(QPalette::Base));
        QCOMPARE(form.Edit->palette().color(QPalette::Text), expected.color(QPalette::Text));
        QCOMPARE(form.Button->palette().color(QPalette::ButtonText), expected.color(QPalette::ButtonText));
        // And as painted: the caption and the field's text stay readable.
        const QImage picture = form.grab().toImage();
        const auto caption = test_support::TextColorsIn(picture, form.Caption->geometry());
        // Three pixels are cut from each side to keep the frame out of the measurement: a field of
        // 100 by 21 leaves 94 by 15.
        const auto field = test_support::TextColorsIn(picture, form.Edit->geometry().adjusted(3, 3, -3, -3));
        QVERIFY2(caption.Ratio >= 4.5, qPrintable(QString::number(caption.Ratio)));
        QVERIFY2(field.Ratio >= 4.5, qPrintable(QString::number(field.Ratio)));
        QCOMPARE(caption.Background, expected.color(QPalette::Button));
        QCOMPARE(field.Background, expected.color(QPalette::Base));
    }
}

void DesktopColorsTest::focusFrameStandsOut_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<bool>("high");
    QTest::newRow("dark") << int(ColorScheme::Dark) << false;
    QTest::newRow("high contrast") << int(ColorScheme::NoPreference) << true;
    QTest::newRow("high contrast, dark") << int(ColorScheme::Dark) << true;
}

void DesktopColorsTest::focusFrameStandsOut()
{
    // The style draws the focused field's frame from the palette: as
    // painted, it stands out at 3:1 from the field and from the window
    // around it, and the selected text reads in the selection.
    QFETCH(int, scheme);
    QFETCH(bool, high);
    // Set directly, with no portal or follower, and before the form is built, so it starts out in
    // this palette. cleanup puts the old one back.
    QApplication::setPalette(forms::PaletteFor({static_cast<ColorScheme>(scheme), high}, standard_));
    TColorsForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A widget has the keyboard focus only while its window is active, so the window is activated
    // before the wait for hasFocus.
    form.activateWindow();
    form.Edit->setFocus();
    QTRY_VERIFY(form.Edit->hasFocus());
    form.Edit->selectAll();
    const QImage picture = form.grab().toImage();
    const QRect edit = form.Edit->geometry();
    const QColor frame = picture.pixelColor(edit.center().x(), edit.top());
    // Two rows above the field, row 28 for a field at 30, lies in the gap below the caption, where
    // only the window's background is painted.
    const QColor window = picture.pixelColor(edit.center().x(), edit.top() - 2);
    // Four pixels in from the right edge is past the frame and well clear of the short text "123",
    // which starts at the left.
    const QColor field = picture.pixelColor(edit.right() - 4, edit.center().y());
    QVERIFY2(ContrastRatio(frame, window) >= 3.0,
             qPrintable(QStringLiteral("%1 on %2").arg(frame.name(), window.name())));
    QVERIFY2(ContrastRatio(frame, field) >= 3.0,
             qPrintable(QStringLiteral("%1 on %2").arg(frame.name(), field.name())));
    // A small box at the start of the field, 20 by 13 pixels, so that the selected digits and the
    // selection behind them are measured and not the empty field to the right.
    const auto selected =
        test_support::TextColorsIn(picture, QRect(edit.left() + 3, edit.top() + 4, 20, edit.height() - 8));
    QVERIFY2(selected.Ratio >= 4.5, qPrintable(QString::number(selected.Ratio)));
}

void DesktopColorsTest::strangersAndOtherShapesChangeNothing_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("scheme as a string, contrast signed") << 0;
    QTest::newRow("answer of another shape") << 1;
    QTest::newRow("answer with too many settings") << 2;
    QTest::newRow("error answer") << 3;
}

void DesktopColorsTest::strangersAndOtherShapesChangeNothing()
{
    QFETCH(int, kind);
    auto portal = NewPortal();
    QVERIFY(portal);
    switch (kind) {
    case 0:
        // Both values would ask for a change if they were converted: the text "1" for dark, the
        // signed 1 for high contrast.
        portal->Set(kColorScheme, QVariant(QStringLiteral("1")));
        portal->Set(kContrast, QVariant(1));
        break;
    case 1:
        portal->AnswerWith({QVariant(1U)});
        break;
    case 2:
        // The scheme itself is valid and says dark, yet the palette must stay. With 300 more keys
        // the answer is refused as a whole, not read up to a limit.
        portal->Set(kColorScheme, QVariant(1U));
        for (int i = 0; i < 300; ++i)
            portal->Set(QStringLiteral("key-%1").arg(i), QVariant(0U));
        break;
    case 3:
        portal->AnswerWith({});
        break;
    }
    follower_ = forms::FollowDesktopColors(kFirstAnswer);
    QVERIFY(follower_);
    // Shows that the portal was asked and its answer turned down; without this, a follower that
    // never asked would pass too.
    QCOMPARE(portal->Calls(), 1);
    QCOMPARE(QApplication::palette(), standard_);

    // Signals a portal does not send, and one from a stranger on the bus,
    // go unheeded; the portal's own next change is taken, alone.
    portal->SendSignal(QStringLiteral("SettingChanged"),
                       {QStringLiteral("org.freedesktop.appearance"), kColorScheme, QVariant(1U)}); // "ssu"
    portal->SendSignal(QStringLiteral("SettingChanged"), {QStringLiteral("org.freedesktop.appearance"), kColorScheme,
                                                          QVariant::fromValue(QDBusVariant(QStringLiteral("dark")))});
    portal->SendSignal(QStringLiteral("SettingChanged"), {QStringLiteral("org.gnome.desktop.interface"), kColorScheme,
                                                          QVariant::fromValue(QDBusVariant(1U))});
    {
        // A second connection has its own unique name on the bus. Its signal matches the portal's
        // in path, interface, name and arguments, so only the sender tells them apart.
        QDBusConnection stranger =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stranger"));
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << kColorScheme << QVariant::fromValue(QDBusVariant(1U));
        QVERIFY(stranger.send(signal));
        // Round trip through the bus: the signal is routed before this returns.
        QVERIFY(stranger.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")).value());
    }
    // The block above has ended by now, so the local QDBusConnection no longer holds a reference
    // when the named connection is given up.
    QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
    // This comes after all the unwanted signals. Had one of those asking for dark been taken, the
    // result would be dark with high contrast and not the light palette expected here.
    portal->Change(kContrast, QVariant(1U));
    const QPalette highLight = forms::PaletteFor({ColorScheme::NoPreference, true}, standard_);
    QTRY_COMPARE(QApplication::palette(), highLight);
}

void DesktopColorsTest::aThemesPaletteIsLeftAlone()
{
    auto portal = NewPortal();
    QVERIFY(portal);
    // The portal asks for dark, so a follower that did start would change the palette and be
    // noticed.
    portal->Set(kColorScheme, QVariant(1U));
    QPalette theme = standard_;
    theme.setColor(QPalette::Window, QColor(0x20, 0x40, 0x60));
    QApplication::setPalette(theme);
    // Null is the answer for a palette the follower must not touch, and the portal is not even
    // asked.
    QVERIFY(!forms::FollowDesktopColors(kFirstAnswer));
    QCOMPARE(portal->Calls(), 0);
    QCOMPARE(QApplication::palette(), theme);
}

QTEST_MAIN(DesktopColorsTest)
#include "DesktopColorsTest.moc"
