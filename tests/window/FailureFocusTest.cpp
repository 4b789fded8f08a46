// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// Where the focus is after an error box that a worker's failure brought up:
// back on the control that had it, in the window that was active then, the
// main window or another one.

#include "support/WindowTest.h"

#include "runtime/FailureSink.h"
#include "runtime/Failures.h"

#include <QLineEdit>

using namespace test_support;

class FailureFocusTest : public QObject {
    Q_OBJECT

private slots:
    void init() { form_ = ShowForm1(); }
    void cleanup() { form_.reset(); }

    void focusBackAfterTheBox_data();
    void focusBackAfterTheBox();

private:
    std::unique_ptr<TForm1> form_;
};

void FailureFocusTest::focusBackAfterTheBox_data()
{
    QTest::addColumn<bool>("elsewhereActive");
    QTest::newRow("the window active") << false;
    QTest::newRow("another window active") << true;
}

void FailureFocusTest::focusBackAfterTheBox()
{
    QFETCH(bool, elsewhereActive);
    form_->Edit2->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), form_->Edit2);
    std::unique_ptr<QWidget> elsewhere;
    QLineEdit* field = nullptr;
    if (elsewhereActive) {
        elsewhere = std::make_unique<QWidget>();
        field = new QLineEdit(elsewhere.get());
        elsewhere->show();
        elsewhere->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(elsewhere.get()));
        field->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), field);
    }
    NextBox box;
    runtime::ReportFailureLater(std::make_exception_ptr(Exception("Range check error")));
    QTRY_VERIFY(box.Seen);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    QTRY_COMPARE(QApplication::focusWidget(), elsewhereActive ? static_cast<QWidget*>(field) : form_->Edit2);
}

MULTIPLES_WINDOW_TEST_MAIN(FailureFocusTest)
#include "FailureFocusTest.moc"
