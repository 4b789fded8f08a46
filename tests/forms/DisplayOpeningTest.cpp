// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The time the display is opened: Qt's messages of that time are held and
// handed to the handler installed before once it is over, and the line for
// a display that cannot be opened shows the environment with its control
// characters made harmless. No display and no application object needed.

#include "forms/DisplayOpening.h"

#include <QtTest>

#include <cstdlib>
#include <optional>

namespace {

struct Caught {
    QtMsgType Type;
    QString Category;
    QString Text;
};
QList<Caught> caught;

void Capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    caught.append({type, QString::fromLatin1(context.category), text});
}

// Sets or unsets a variable for the test's time, and puts it back after.
class Variable {
public:
    Variable(const char* name, const std::optional<QByteArray>& value) : name_(name)
    {
        if (const char* before = std::getenv(name))
            before_ = QByteArray(before);
        Set(value);
    }
    ~Variable() { Set(before_); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    void Set(const std::optional<QByteArray>& value)
    {
        if (value)
            setenv(name_, value->constData(), 1);
        else
            unsetenv(name_);
    }
    const char* name_;
    std::optional<QByteArray> before_;
};

} // namespace

Q_DECLARE_METATYPE(std::optional<QByteArray>)

class DisplayOpeningTest : public QObject {
    Q_OBJECT

private slots:
    void messagesAreHeldAndReplayedAfter();
    void failureLine_data();
    void failureLine();
};

void DisplayOpeningTest::messagesAreHeldAndReplayedAfter()
{
    caught.clear();
    const QtMessageHandler before = qInstallMessageHandler(&Capture);
    {
        const forms::DisplayOpening opening("multiples");
        qWarning("qt.qpa.xcb: a warning while the display opens");
        const QLoggingCategory plugin("qt.qpa.plugin");
        qCInfo(plugin).noquote() << "an information";
        QCOMPARE(caught.size(), 0);
    }
    // In order, with their kinds and categories.
    qInstallMessageHandler(before);
    QCOMPARE(caught.size(), 2);
    QCOMPARE(caught[0].Type, QtWarningMsg);
    QCOMPARE(caught[0].Text, QStringLiteral("qt.qpa.xcb: a warning while the display opens"));
    QCOMPARE(caught[1].Type, QtInfoMsg);
    QCOMPARE(caught[1].Category, QStringLiteral("qt.qpa.plugin"));
    QCOMPARE(caught[1].Text, QStringLiteral("an information"));
}

void DisplayOpeningTest::failureLine_data()
{
    using Value = std::optional<QByteArray>;
    QTest::addColumn<Value>("display");
    QTest::addColumn<Value>("wayland");
    QTest::addColumn<QByteArray>("platforms");
    QTest::addColumn<QByteArray>("line");
    const QByteArray start = "multiples: cannot open a display: ";
    QTest::newRow("nothing set") << Value() << Value() << QByteArray()
                                 << start + "neither DISPLAY nor WAYLAND_DISPLAY is set";
    QTest::newRow("X11 tried") << Value(":5") << Value() << QByteArray("xcb")
                               << start + "DISPLAY=:5, WAYLAND_DISPLAY not set (tried: Qt platform \"xcb\")";
    QTest::newRow("both, two tried")
        << Value(":0") << Value("wayland-1") << QByteArray("wayland\", \"xcb")
        << start + "DISPLAY=:0, WAYLAND_DISPLAY=wayland-1 (tried: Qt platform \"wayland\", \"xcb\")";
    QTest::newRow("empty is not set") << Value("") << Value("wayland-0") << QByteArray()
                                      << start + "DISPLAY not set, WAYLAND_DISPLAY=wayland-0";
    // What a terminal would obey is shown as "?": escapes, line breaks, DEL.
    QTest::newRow("escape") << Value(":1\x1b[2J") << Value() << QByteArray()
                            << start + "DISPLAY=:1?[2J, WAYLAND_DISPLAY not set";
    QTest::newRow("DEL") << Value(":9\x7f") << Value("w\n1") << QByteArray()
                         << start + "DISPLAY=:9?, WAYLAND_DISPLAY=w?1";
}

void DisplayOpeningTest::failureLine()
{
    QFETCH(std::optional<QByteArray>, display);
    QFETCH(std::optional<QByteArray>, wayland);
    QFETCH(QByteArray, platforms);
    QFETCH(QByteArray, line);
    const Variable x11("DISPLAY", display);
    const Variable wl("WAYLAND_DISPLAY", wayland);
    QCOMPARE(QByteArray::fromStdString(forms::DisplayOpening::FailureLine("multiples", platforms.toStdString())), line);
}

QTEST_APPLESS_MAIN(DisplayOpeningTest)
#include "DisplayOpeningTest.moc"
