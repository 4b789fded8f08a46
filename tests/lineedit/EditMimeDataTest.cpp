// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The edit's clipboard data under a plain QApplication, with no failure
// display installed: a copy it cannot make is refused, and nothing is thrown
// through the event loop.

#include "lineedit/EditMimeData.h"
#include "support/DigitsText.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>

#include <cstdint>
#include <memory>

namespace {

// A generated text of this size is far larger than any memory: no copy of
// it can be made.
constexpr std::uint64_t kBeyondAnyMemory = std::uint64_t{1} << 50;

} // namespace

class EditMimeDataTest : public QObject {
    Q_OBJECT

private slots:
    void refusedCopyThrowsNothingThroughTheEventLoop();
};

void EditMimeDataTest::refusedCopyThrowsNothingThroughTheEventLoop()
{
    const lineedit::EditMimeData mime(text::EditText(std::make_shared<const test_support::Digits>(kBeyondAnyMemory)));
    bool read = false;
    bool empty = false;
    // Read from the event loop, as a reader's request is; the loop then runs
    // the calls the reads queued, and ends after them.
    QTimer::singleShot(0, [&] {
        read = true;
        empty = mime.data(QStringLiteral("text/plain")).isEmpty() && mime.text().isEmpty();
        QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
    });
    QCOMPARE(QApplication::exec(), 7);
    QVERIFY(read);
    QVERIFY(empty);
}

QTEST_MAIN(EditMimeDataTest)
#include "EditMimeDataTest.moc"
