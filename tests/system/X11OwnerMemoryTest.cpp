// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The edits' X11 selection owner when its thread cannot have the memory for
// an answer: on a real X server, a reader of the tests' own asks for the
// clipboard while every large allocation off the main thread fails. The
// program goes on, the reader is refused (or its transfer ends), the failure
// sink gets one "Out of memory.", and the next request, with memory back, is
// answered whole.

#include "selection/SelectionService.h"
#include "runtime/FailureSink.h"
#include "runtime/Failures.h"
#include "support/DigitsText.h"
#include "support/FailingNew.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>

namespace {

// Allocations of at least this size fail off the main thread while failing
// is set: the owner thread's steps (up to 4,000,000 bytes) and the texts it
// gathers for them are this large, the small ones (events, the report's
// queued call) are not.
constexpr std::size_t kFailFrom = std::size_t{1} << 20;

std::atomic<bool> failing{false};
std::atomic<int> failures{0};
// Made during static initialisation, which runs on the main thread.
const std::thread::id mainThread = std::this_thread::get_id();

} // namespace

bool test_support::NewFails(std::size_t size) noexcept
{
    if (size >= kFailFrom && failing.load() && std::this_thread::get_id() != mainThread) {
        failures.fetch_add(1);
        return true;
    }
    return false;
}

namespace {

using test_support::Digits;
using test_support::DigitsString;

// `unit` repeated `count` times.
std::string Repeated(const std::string& unit, std::size_t count)
{
    std::string s;
    s.reserve(unit.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        s += unit;
    return s;
}

// The texts a case offers.
enum class Offered { StoredDigits, GeneratedDigits, StoredLatin1 };

text::EditText Make(Offered kind, std::size_t size)
{
    switch (kind) {
    case Offered::StoredDigits:
        return text::EditText(DigitsString(size));
    case Offered::GeneratedDigits:
        return text::EditText(std::make_shared<Digits>(size));
    case Offered::StoredLatin1:
        return text::EditText(
            Repeated("\xC3\xA9"
                     "1",
                     size / 3)); // "é1", three bytes of UTF-8
    }
    return {};
}

// What a reader of `target` gets whole.
QByteArray Expected(Offered kind, std::size_t size, const QString& target)
{
    if (kind != Offered::StoredLatin1)
        return QByteArray::fromStdString(DigitsString(size));
    return QByteArray::fromStdString(Repeated(target == "STRING" ? "\xE9"
                                                                   "1"
                                                                 : "\xC3\xA9"
                                                                   "1",
                                              size / 3));
}

struct ReadResult {
    bool Finished = false;
    int ExitCode = -1;
    QByteArray Data;
    QString Errors;
};

// The failure sink of the test: what it was shown, as a person would read it.
QStringList shown;

} // namespace

Q_DECLARE_METATYPE(Offered)

class X11OwnerMemoryTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void refusedThenAnswered_data();
    void refusedThenAnswered();

private:
    ReadResult ReadClipboard(const QString& target);

    QTemporaryDir dir_;
    int reads_ = 0;
};

void X11OwnerMemoryTest::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("not on X11: run under xvfb-run with QT_QPA_PLATFORM=xcb");
    QVERIFY(dir_.isValid());
    // As the application's sink: shown on this thread, posted to its loop.
    runtime::SetFailureSink({[](std::exception_ptr failure) {
                                 try {
                                     std::rethrow_exception(failure);
                                 } catch (const Exception& e) {
                                     shown << QString::fromStdString(runtime::FailureDisplayText(e.Message()));
                                 } catch (const std::exception& e) {
                                     shown << QStringLiteral("foreign: ") + e.what();
                                 } catch (...) {
                                     shown << QStringLiteral("foreign");
                                 }
                             },
                             [](std::function<void()> call) {
                                 return QMetaObject::invokeMethod(qApp, std::move(call), Qt::QueuedConnection);
                             }});
}

void X11OwnerMemoryTest::cleanupTestCase()
{
    // The owner's thread ends before its sink goes.
    selection::StopOwner();
    runtime::SetFailureSink({});
}

// Each case has an owner of its own: what one case's answers kept (a step's
// buffer) does not spare the next one its allocation.
void X11OwnerMemoryTest::init()
{
    selection::StartOwner();
    QVERIFY2(selection::RunningOwner() != nullptr, "the selection owner did not start");
    shown.clear();
    failures = 0;
}

void X11OwnerMemoryTest::cleanup()
{
    failing = false;
    selection::StopOwner();
}

ReadResult X11OwnerMemoryTest::ReadClipboard(const QString& target)
{
    const QString prefix = dir_.filePath(QStringLiteral("read-%1").arg(++reads_));
    QProcess reader;
    reader.start(QStringLiteral(SELECTION_READER),
                 {QStringLiteral("-s"), QStringLiteral("clipboard"), QStringLiteral("-o"), prefix, target});
    ReadResult result;
    if (!reader.waitForStarted(10000))
        return result;
    // The event loop goes on meanwhile: the sink's reports come through it.
    if (!QTest::qWaitFor([&] { return reader.state() == QProcess::NotRunning; }, 60000)) {
        reader.kill();
        reader.waitForFinished();
        return result;
    }
    result.Finished = reader.exitStatus() == QProcess::NormalExit;
    result.ExitCode = reader.exitCode();
    result.Errors = QString::fromLocal8Bit(reader.readAllStandardError());
    QFile data(prefix + QStringLiteral(".0"));
    if (data.open(QIODevice::ReadOnly))
        result.Data = data.readAll();
    return result;
}

void X11OwnerMemoryTest::refusedThenAnswered_data()
{
    QTest::addColumn<Offered>("offered");
    QTest::addColumn<qulonglong>("size");
    QTest::addColumn<QString>("target");
    // The reader's exit status while memory is gone: 1 when its request was
    // refused, 2 when its transfer ended before the first step came.
    QTest::addColumn<int>("refusal");

    // Answers of one property, made into one buffer.
    QTest::newRow("UTF-8, whole") << Offered::StoredDigits << 2'000'000ULL << "UTF8_STRING" << 1;
    QTest::newRow("Latin-1, whole") << Offered::StoredLatin1 << 2'400'000ULL << "STRING" << 1;
    // Incremental transfers: the first step is made when the reader deletes
    // the size the answer gave.
    QTest::newRow("UTF-8, generated, incremental") << Offered::GeneratedDigits << 10'000'000ULL << "UTF8_STRING" << 2;
    QTest::newRow("Latin-1, incremental") << Offered::StoredLatin1 << 10'200'000ULL << "STRING" << 2;
}

void X11OwnerMemoryTest::refusedThenAnswered()
{
    QFETCH(Offered, offered);
    QFETCH(qulonglong, size);
    QFETCH(QString, target);
    QFETCH(int, refusal);

    selection::SelectionOwner* owner = selection::RunningOwner();
    QVERIFY(owner->Offer(QClipboard::Clipboard, Make(offered, size), selection::ClaimTime::Now));

    failing = true;
    const ReadResult refused = ReadClipboard(target);
    failing = false;
    QVERIFY2(refused.Finished, qPrintable(refused.Errors));
    QVERIFY2(failures.load() > 0, "no allocation of the owner's failed: the case tests nothing");
    QVERIFY2(refused.ExitCode == refusal,
             qPrintable(QStringLiteral("exit status %1: %2").arg(refused.ExitCode).arg(refused.Errors)));
    QVERIFY(refused.Data.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(shown, QStringList{QStringLiteral("Out of memory.")}, 10000);

    // Memory is back: the same owner answers the next request whole, and
    // says nothing more.
    const ReadResult answered = ReadClipboard(target);
    QVERIFY2(answered.Finished && answered.ExitCode == 0,
             qPrintable(QStringLiteral("exit status %1: %2").arg(answered.ExitCode).arg(answered.Errors)));
    QVERIFY(answered.Data == Expected(offered, size, target));
    QVERIFY(selection::RunningOwner() == owner);
    QCoreApplication::processEvents();
    QCOMPARE(shown, QStringList{QStringLiteral("Out of memory.")});
}

QTEST_MAIN(X11OwnerMemoryTest)
#include "X11OwnerMemoryTest.moc"
