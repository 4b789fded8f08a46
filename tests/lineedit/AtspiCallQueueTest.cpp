// SPDX-FileCopyrightText: 2026 The multiples developers <developers@multiplesofthree.org>
//
// SPDX-License-Identifier: Apache-2.0

// The accessibility calls' queue with small bounds, without a bus: the
// clients' turns, and the weight each client and all of them may hold,
// given back as calls are answered.

#include "lineedit/atspi/AtspiCallQueue.h"

#include <QtTest>

#include <string>

class AtspiCallQueueTest : public QObject {
    Q_OBJECT

private slots:
    void answeredInTurn_data();
    void answeredInTurn();
    void aLateClientWaitsOneCallOfEachOther();
    void weightIsGivenBack();
    void boundOfAllClients();
};

namespace {

// Calls named by their client and their number: "A1", "B2", ...
using Queue = lineedit::atspi::CallQueue<char, std::string>;

std::string Drain(Queue& queue)
{
    std::string order;
    while (const std::optional<std::string> call = queue.Pop())
        order += *call + ' ';
    return order;
}

} // namespace

void AtspiCallQueueTest::answeredInTurn_data()
{
    QTest::addColumn<QString>("clients"); // the client of each call, in the order they came
    QTest::addColumn<QString>("answered");
    QTest::newRow("one client, in its order") << "AAA"
                                              << "A1 A2 A3 ";
    QTest::newRow("one call of each in turn") << "AAABCC"
                                              << "A1 B1 C1 A2 C2 A3 ";
    QTest::newRow("clients in the order they came") << "CBAAB"
                                                    << "C1 B1 A1 B2 A2 ";
}

void AtspiCallQueueTest::answeredInTurn()
{
    QFETCH(QString, clients);
    QFETCH(QString, answered);
    Queue queue(1000, 1000);
    std::map<char, int> sent;
    for (const QChar c : clients) {
        const char client = static_cast<char>(c.unicode());
        QVERIFY(queue.Push(client, client + std::to_string(++sent[client]), 1));
    }
    QCOMPARE(QString::fromStdString(Drain(queue)), answered);
    QVERIFY(queue.Empty());
    QCOMPARE(queue.Clients(), std::size_t{0});
}

void AtspiCallQueueTest::aLateClientWaitsOneCallOfEachOther()
{
    // Eight clients with a thousand calls each, half answered; then a
    // ninth client's call is answered after at most one call of each.
    Queue queue(std::size_t{1} << 20, std::size_t{1} << 24);
    for (int k = 0; k < 1000; ++k)
        for (char client = 'A'; client < 'A' + 8; ++client)
            QVERIFY(queue.Push(client, std::string(1, client), 1));
    for (int k = 0; k < 4003; ++k)
        QVERIFY(queue.Pop().has_value());
    QVERIFY(queue.Push('I', "I", 1));
    int before = 0;
    for (std::optional<std::string> call = queue.Pop(); call && *call != "I"; call = queue.Pop())
        ++before;
    QVERIFY2(before <= 8, qPrintable(QStringLiteral("%1 calls were answered before the ninth client's").arg(before)));
}

void AtspiCallQueueTest::weightIsGivenBack()
{
    Queue queue(1000, 100'000);
    QVERIFY(queue.Push('A', "A1", 400));
    QVERIFY(queue.Push('A', "A2", 600));
    QCOMPARE(queue.WeightOf('A'), std::size_t{1000});
    QVERIFY2(!queue.Push('A', "A3", 1), "a call over the client's bound is refused");
    QVERIFY2(queue.Push('B', "B1", 1000), "another client has a bound of its own");
    QCOMPARE(queue.Pop(), std::optional<std::string>("A1"));
    QCOMPARE(queue.WeightOf('A'), std::size_t{600});
    QVERIFY2(queue.Push('A', "A3", 400), "an answered call's weight is given back");
    QCOMPARE(Drain(queue), std::string("B1 A2 A3 "));
    QCOMPARE(queue.Weight(), std::size_t{0});
    QCOMPARE(queue.WeightOf('A'), std::size_t{0});
    // A client that sends a call at a time, for longer than its bound
    // would last if the weight stayed.
    for (int k = 0; k < 10'000; ++k) {
        QVERIFY2(queue.Push('A', "A", 600), qPrintable(QStringLiteral("call %1 taken").arg(k)));
        QVERIFY(queue.Pop().has_value());
    }
    // A first call heavier than the bound is taken, and holds the client
    // until it is answered.
    QVERIFY(queue.Push('A', "big", 5000));
    QVERIFY(!queue.Push('A', "A", 1));
    QCOMPARE(queue.Pop(), std::optional<std::string>("big"));
    QVERIFY(queue.Push('A', "A", 1));
}

void AtspiCallQueueTest::boundOfAllClients()
{
    Queue queue(1000, 2000);
    QVERIFY(queue.Push('A', "A1", 900));
    QVERIFY(queue.Push('B', "B1", 900));
    QVERIFY2(!queue.Push('C', "C1", 300), "a call over the bound of all is refused, a first one too");
    QCOMPARE(queue.Pop(), std::optional<std::string>("A1"));
    QVERIFY2(queue.Push('C', "C1", 300), "and taken once an answer gave room");
    QCOMPARE(Drain(queue), std::string("B1 C1 "));
    QVERIFY2(queue.Push('D', "D1", 5000), "a call into an empty queue is taken, however heavy");
}

QTEST_APPLESS_MAIN(AtspiCallQueueTest)
#include "AtspiCallQueueTest.moc"
