// The real multiples program as a process: its exit codes on a normal end and
// after a failure while its main window is created. The program cannot be
// reached from here, so it is started with its test hooks: one answers each
// error box with OK and then closes the main window as its close box would,
// the other makes the creation of the main window fail.

#include <QProcess>
#include <QtTest>

class ProcessTest : public QObject {
    Q_OBJECT

private slots:
    void exitCode_data();
    void exitCode();
};

void ProcessTest::exitCode_data()
{
    QTest::addColumn<bool>("failCreation");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("report");
    QTest::newRow("window closed") << false << 0 << QString();
    QTest::newRow("creation fails") << true << 1
                                    << "Exception EOutOfMemory in module multiples.\nOut of memory.\n";
}

void ProcessTest::exitCode()
{
    QFETCH(bool, failCreation);
    QFETCH(int, code);
    QFETCH(QString, report);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("MULTIPLES_TEST_AUTOCLOSE_MS", "200");
    if (failCreation)
        environment.insert("MULTIPLES_TEST_FAIL_CREATION", "1");
    else
        environment.remove("MULTIPLES_TEST_FAIL_CREATION");

    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(MULTIPLES_PROGRAM), QStringList());
    QVERIFY(program.waitForStarted());
    QVERIFY2(program.waitForFinished(60000), "the program did not end");
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == code, qPrintable(errors));
    if (!report.isEmpty())
        QVERIFY2(errors.contains(report), qPrintable(errors));
    else
        QVERIFY2(!errors.contains("Exception"), qPrintable(errors));
}

QTEST_GUILESS_MAIN(ProcessTest)
#include "ProcessTest.moc"
