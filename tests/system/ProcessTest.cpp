// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The window program as a process, met from outside: on a real X server the
// window manager's close request (WM_DELETE_WINDOW) ends it with exit code 0;
// a main window that cannot be created ends it with exit code 1 and a report
// on standard error; --help, --version, a wrong command line and a display
// that cannot be opened end it before any window, with their exit codes.

#include <QProcess>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
ReplyPtr<Reply> Owned(Reply* reply)
{
    return ReplyPtr<Reply>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    const auto reply = Owned(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The title a window shows, from WM_NAME.
std::string TitleOf(xcb_connection_t* connection, xcb_window_t window)
{
    const auto reply = Owned(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr));
    if (reply == nullptr || reply->format != 8)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

bool IsViewable(xcb_connection_t* connection, xcb_window_t window)
{
    const auto reply =
        Owned(xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    return reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

// A shown top-level window titled `title`. With no window manager running,
// top-level windows are the root window's children.
std::optional<xcb_window_t> FindWindow(xcb_connection_t* connection, const std::string& title)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto tree = Owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (tree == nullptr)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
        if (IsViewable(connection, children[i]) && TitleOf(connection, children[i]) == title)
            return children[i];
    return std::nullopt;
}

// What a window manager sends when the person closes a window.
void SendDeleteWindow(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom(connection, "WM_PROTOCOLS");
    message.data.data32[0] = Atom(connection, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    char event[32] = {};
    std::memcpy(event, &message, sizeof message);
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, event);
    xcb_flush(connection);
}

// How long a program of the build gets to show its window, or to end once
// told to (a sound one takes well under a second; the sanitizer build's,
// a few): a hang fails in seconds.
constexpr int kEndMs = 15000;

// A program of the build started on the Qt platform `platform`; it is
// killed, should it still run, when the test ends.
class Program {
public:
    Program(const char* path, const char* platform)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", platform);
        process_.setProcessEnvironment(environment);
        process_.start(QString::fromUtf8(path), QStringList());
    }
    ~Program()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() { return process_.waitForStarted(kEndMs); }
    // Whether it ended by itself, within kEndMs, with exit code `code`; what
    // it wrote on standard error goes to `errors`, with a hang said there.
    bool EndsWith(int code, QString& errors)
    {
        const bool ended = process_.waitForFinished(kEndMs);
        errors = QString::fromUtf8(process_.readAllStandardError());
        if (!ended)
            errors += QStringLiteral("\n(the program did not end within %1 ms)").arg(kEndMs);
        return ended && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == code;
    }

private:
    QProcess process_;
};

// How a run of a program ended, with all it wrote.
struct Ended {
    bool Finished = false;
    int ExitCode = -1;
    QString Output;
    QString Errors;
};

// `path` with `arguments` in the test's environment without any display, and
// with `display` as DISPLAY when given; a private runtime folder, so that
// Wayland's client library finds one.
Ended RunWithoutDisplay(const char* path, const QStringList& arguments, const QString& display,
                        const QString& runtimeFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.remove(QString::fromLatin1(name));
    if (!display.isEmpty())
        environment.insert("DISPLAY", display);
    environment.insert("XDG_RUNTIME_DIR", runtimeFolder);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromUtf8(path), arguments);
    Ended ended;
    ended.Finished = process.waitForFinished(kEndMs) && process.exitStatus() == QProcess::NormalExit;
    if (!ended.Finished) {
        process.kill();
        process.waitForFinished(kEndMs);
    }
    ended.ExitCode = process.exitCode();
    ended.Output = QString::fromUtf8(process.readAllStandardOutput());
    ended.Errors = QString::fromUtf8(process.readAllStandardError());
    return ended;
}

} // namespace

class ProcessTest : public QObject {
    Q_OBJECT

private slots:
    void closeRequestEndsWithZero();
    void failingCreationEndsWithOne();
    void endsBeforeAnyWindow_data();
    void endsBeforeAnyWindow();
};

void ProcessTest::closeRequestEndsWithZero()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection) != 0)
        QSKIP("no X server: run under xvfb-run");

    Program program(MULTIPLES_PROGRAM, "xcb");
    QVERIFY(program.Started());
    std::optional<xcb_window_t> window;
    QTRY_VERIFY2_WITH_TIMEOUT((window = FindWindow(connection, "Form1")).has_value(), "no window Form1 shown", kEndMs);
    SendDeleteWindow(connection, *window);

    QString errors;
    QVERIFY2(program.EndsWith(0, errors), qPrintable(errors));
    QVERIFY2(!errors.contains("Exception"), qPrintable(errors));
}

void ProcessTest::failingCreationEndsWithOne()
{
    Program program(FAILING_START_PROGRAM, "offscreen");
    QVERIFY(program.Started());
    QString errors;
    QVERIFY2(program.EndsWith(1, errors), qPrintable(errors));
    const QString module = QFileInfo(QStringLiteral(FAILING_START_PROGRAM)).fileName();
    QVERIFY2(errors.contains("Exception EOutOfMemory in module " + module + ".\nOut of memory.\n"), qPrintable(errors));
}

void ProcessTest::endsBeforeAnyWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display");
    QTest::addColumn<int>("exitCode");
    // Whole texts, or their starts where they end in the usage.
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");

    const QString usage = QStringLiteral("Usage: multiples [QT-OPTION...]\n");
    const QString noDisplay = QStringLiteral("multiples: cannot open a display: ");
    // No display is needed to answer these.
    QTest::newRow("--help") << QStringList{"--help"} << QString() << 0 << usage << QString();
    QTest::newRow("--version") << QStringList{"--version"} << QString() << 0
                               << QStringLiteral("multiples " MULTIPLES_VERSION "\n") << QString();
    QTest::newRow("-h") << QStringList{"-h"} << QString() << 0 << usage << QString();
    QTest::newRow("-V") << QStringList{"-V"} << QString() << 0 << QStringLiteral("multiples " MULTIPLES_VERSION "\n")
                        << QString();
    QTest::newRow("--help after a Qt option")
        << QStringList{"-style", "fusion", "--help"} << QString() << 0 << usage << QString();
    QTest::newRow("unknown option") << QStringList{"--bogus"} << QString() << 2 << QString()
                                    << "multiples: unknown option '--bogus'\n" + usage;
    QTest::newRow("Qt's option with = where Qt takes none")
        << QStringList{"-platform=xcb"} << QString() << 2 << QString()
        << "multiples: unknown option '-platform=xcb'\n" + usage;
    QTest::newRow("Qt's option without its value") << QStringList{"-display"} << QString() << 2 << QString()
                                                   << "multiples: option '-display' needs a value\n" + usage;
    QTest::newRow("an argument") << QStringList{"-style", "fusion", "7"} << QString() << 2 << QString()
                                 << "multiples: unexpected argument '7'\n" + usage;
    // One line, exit code 1, whatever Qt would have said.
    QTest::newRow("no display") << QStringList() << QString() << 1 << QString()
                                << noDisplay +
                                       "neither DISPLAY nor WAYLAND_DISPLAY is set (tried: Qt platform \"xcb\")\n";
    QTest::newRow("a display that is not there")
        << QStringList() << QStringLiteral(":65011") << 1 << QString()
        << noDisplay + "DISPLAY=:65011, WAYLAND_DISPLAY not set (tried: Qt platform \"xcb\")\n";
    // Qt's options reach Qt.
    QTest::newRow("-platform wayland, no display")
        << QStringList{"-platform", "wayland"} << QString() << 1 << QString()
        << noDisplay + "neither DISPLAY nor WAYLAND_DISPLAY is set (tried: Qt platform \"wayland\")\n";
    QTest::newRow("--display") << QStringList{"--display", ":65012"} << QString() << 1 << QString()
                               << noDisplay +
                                      "neither DISPLAY nor WAYLAND_DISPLAY is set (tried: Qt platform \"xcb\")\n";
}

void ProcessTest::endsBeforeAnyWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const Ended ended = RunWithoutDisplay(MULTIPLES_PROGRAM, arguments, display, runtime.path());
    QVERIFY2(ended.Finished, qPrintable(ended.Errors + QStringLiteral("\n(it did not end within %1 ms)").arg(kEndMs)));
    QCOMPARE(ended.ExitCode, exitCode);
    if (exitCode == 0) {
        QVERIFY2(ended.Output.startsWith(output), qPrintable(ended.Output));
        QVERIFY(ended.Output.endsWith('\n'));
    } else {
        QCOMPARE(ended.Output, output);
    }
    if (exitCode == 2)
        QVERIFY2(ended.Errors.startsWith(errors), qPrintable(ended.Errors));
    else
        QCOMPARE(ended.Errors, errors);
}

QTEST_GUILESS_MAIN(ProcessTest)
#include "ProcessTest.moc"
