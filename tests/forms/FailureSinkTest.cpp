// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Failures that no caller can take, reported from a worker thread and from
// the clipboard's data while another program reads it: each reaches the
// application's failure sink once, and shows one "Out of memory." box.

#include "forms/Application.h"
#include "lineedit/EditMimeData.h"
#include "runtime/FailureSink.h"
#include "runtime/Failures.h"
#include "support/DigitsText.h"
#include "support/QtInput.h"

#include <QMetaObject>
#include <QtTest>

#include <cstdint>
#include <memory>
#include <new>
#include <thread>

namespace {

// A generated text of this size is far larger than any memory: no copy of
// it can be made.
constexpr std::uint64_t kBeyondAnyMemory = std::uint64_t{1} << 50;

// Counts what reaches the installed sink, and hands it on.
class CountingSink {
public:
    CountingSink() : before_(runtime::SetFailureSink({}))
    {
        runtime::FailureSink counting = before_;
        counting.Show = [this](std::exception_ptr failure) {
            ++Shown;
            before_.Show(std::move(failure));
        };
        runtime::SetFailureSink(std::move(counting));
    }
    ~CountingSink() { runtime::SetFailureSink(before_); }
    CountingSink(const CountingSink&) = delete;
    CountingSink& operator=(const CountingSink&) = delete;

    int Shown = 0;

private:
    runtime::FailureSink before_;
};

// Waits until every call queued so far has run.
bool QueuedCallsRun()
{
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&ran] { ran = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&ran] { return ran; });
}

// How a worker thread meets the failure: told it outright, or catching
// what an allocation or a check of the headroom threw.
enum class WorkerFailure { None, Told, BadAlloc, OutOfMemory };

} // namespace

Q_DECLARE_METATYPE(WorkerFailure)

class FailureSinkTest : public QObject {
    Q_OBJECT

private slots:
    void outOfMemoryReportedLaterShowsOneBox_data();
    void outOfMemoryReportedLaterShowsOneBox();
};

void FailureSinkTest::outOfMemoryReportedLaterShowsOneBox_data()
{
    QTest::addColumn<WorkerFailure>("fromWorker");
    QTest::addColumn<bool>("fromClipboard");
    QTest::newRow("worker thread") << WorkerFailure::Told << false;
    QTest::newRow("worker thread catching std::bad_alloc") << WorkerFailure::BadAlloc << false;
    QTest::newRow("worker thread catching EOutOfMemory") << WorkerFailure::OutOfMemory << false;
    QTest::newRow("clipboard read") << WorkerFailure::None << true;
    QTest::newRow("both") << WorkerFailure::Told << true;
}

void FailureSinkTest::outOfMemoryReportedLaterShowsOneBox()
{
    QFETCH(WorkerFailure, fromWorker);
    QFETCH(bool, fromClipboard);
    const CountingSink sink;
    test_support::EveryBox boxes;
    if (fromWorker != WorkerFailure::None) {
        // Twice, as a thread refusing two requests in a row does.
        std::thread worker([fromWorker] {
            for (int i = 0; i < 2; ++i) {
                try {
                    if (fromWorker == WorkerFailure::BadAlloc)
                        throw std::bad_alloc();
                    if (fromWorker == WorkerFailure::OutOfMemory)
                        throw EOutOfMemory();
                    runtime::ReportOutOfMemoryLater();
                } catch (...) {
                    runtime::ReportCaughtLater();
                }
            }
        });
        worker.join();
    }
    if (fromClipboard) {
        // A reader asks for every form, twice; no copy can be had, and no
        // exception leaves the calls Qt makes.
        const lineedit::EditMimeData mime(
            text::EditText(std::make_shared<const test_support::Digits>(kBeyondAnyMemory)));
        for (int i = 0; i < 2; ++i) {
            QVERIFY(mime.data(QStringLiteral("text/plain;charset=utf-8")).isEmpty());
            QVERIFY(mime.text().isEmpty());
        }
    }
    QTRY_COMPARE(boxes.Texts.size(), 1);
    // A second box would have been queued before this.
    QVERIFY(QueuedCallsRun());
    QCOMPARE(boxes.Texts, QStringList{QStringLiteral("Out of memory.")});
    QCOMPARE(sink.Shown, 1);

    // Once shown, the next failure shows again.
    runtime::ReportOutOfMemoryLater();
    QTRY_COMPARE(boxes.Texts.size(), 2);
    QCOMPARE(sink.Shown, 2);
}

// A test program runs inside the application object, as the window does.
int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    FailureSinkTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "FailureSinkTest.moc"
