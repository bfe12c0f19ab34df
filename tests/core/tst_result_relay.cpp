// The relay between a worker's thread and the window's: order, nothing left behind at
// the end, a slow receiver that does not shut out the thread's other events, and a
// receiver's failure that costs only its own map.
#include "function/failure.h"
#include "function/result_relay.h"
#include "support/timing.h"

#include <QtTest>
#include <atomic>
#include <chrono>
#include <thread>

class TestResultRelay : public QObject {
    Q_OBJECT
private slots:
    void everyMapArrivesInOrderBeforeWhatThePusherPostsNext_data();
    void everyMapArrivesInOrderBeforeWhatThePusherPostsNext();
    void aSlowReceiverLetsOtherEventsIn();
    void aThrowingReceiverLosesOnlyItsOwnMap();
};

void TestResultRelay::everyMapArrivesInOrderBeforeWhatThePusherPostsNext_data() {
    QTest::addColumn<int>("maps");
    QTest::addColumn<int>("receiverMs"); // each map's time in the receiver
    QTest::newRow("fast receiver") << 2000 << 0;
    // Slower than the maps come: deliveries give the thread back between turns, but
    // not once the pusher is done.
    QTest::newRow("slow receiver") << 60 << 1;
}

void TestResultRelay::everyMapArrivesInOrderBeforeWhatThePusherPostsNext() {
    QFETCH(int, maps);
    QFETCH(int, receiverMs);
    QList<int> received;
    std::atomic<int> count{0};
    bool offThread = false;
    ResultRelay relay([&](const ResultMap &map) {
        offThread = offThread || QThread::currentThread() != qApp->thread();
        received.append(map.at("id").get<int>());
        std::this_thread::sleep_for(std::chrono::milliseconds(receiverMs));
        ++count;
    });
    QObject context;
    QList<int> atTheEnd;
    bool ended = false;
    // The first map is delivered at once; the rest come while the relay collects, and
    // the pusher's own last event, which the window takes for the end of the run,
    // follows them straight away.
    std::thread pusher([&] {
        relay.push(ResultMap{{"id", 0}});
        while (count.load() == 0)
            std::this_thread::yield();
        for (int i = 1; i < maps / 2; ++i)
            relay.push(ResultMap{{"id", i}});
        while (count.load() < 10)
            std::this_thread::yield();
        for (int i = maps / 2; i < maps; ++i)
            relay.push(ResultMap{{"id", i}});
        relay.flush();
        QMetaObject::invokeMethod(
            &context,
            [&] {
                atTheEnd = received;
                ended = true;
            },
            Qt::QueuedConnection);
    });
    QTRY_VERIFY_WITH_TIMEOUT(ended, kMustHappenMs);
    pusher.join();
    QList<int> expected;
    for (int i = 0; i < maps; ++i)
        expected.append(i);
    QCOMPARE(atTheEnd, expected);
    QVERIFY(!offThread);
}

void TestResultRelay::aSlowReceiverLetsOtherEventsIn() {
    constexpr int kMaps = 40;
    QList<int> received;
    ResultRelay relay([&received](const ResultMap &map) {
        received.append(map.at("id").get<int>());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    for (int i = 0; i < kMaps; ++i)
        relay.push(ResultMap{{"id", i}});
    // Posted behind the relay's first delivery, as a repaint or a click would be.
    QObject context;
    int seenByTheNextEvent = -1;
    QMetaObject::invokeMethod(
        &context, [&] { seenByTheNextEvent = int(received.size()); }, Qt::QueuedConnection);
    QTRY_COMPARE_WITH_TIMEOUT(int(received.size()), kMaps, kMustHappenMs);
    QVERIFY2(seenByTheNextEvent > 0 && seenByTheNextEvent < kMaps,
             QByteArray::number(seenByTheNextEvent).constData());
    for (int i = 0; i < kMaps; ++i)
        QCOMPARE(received.at(i), i);
}

void TestResultRelay::aThrowingReceiverLosesOnlyItsOwnMap() {
    QStringList failures;
    setFailureHandler(
        [&failures](const QString &, const QString &text, const QString &) { failures.append(text); });
    QList<int> received;
    ResultRelay relay([&received](const ResultMap &map) {
        const int id = map.at("id").get<int>();
        if (id == 1)
            throw std::runtime_error("no row for this piece");
        received.append(id);
    });
    for (int i = 0; i < 3; ++i)
        relay.push(ResultMap{{"id", i}});
    QTRY_COMPARE_WITH_TIMEOUT(received, (QList<int>{0, 2}), kMustHappenMs);
    QCOMPARE(failures, QStringList{QStringLiteral("no row for this piece")});
    // After a quiet spell the relay still wakes for the next map.
    QTest::qWait(3 * ResultRelay::kCollectMs);
    relay.push(ResultMap{{"id", 3}});
    QTRY_COMPARE_WITH_TIMEOUT(received, (QList<int>{0, 2, 3}), kMustHappenMs);
    setFailureHandler(nullptr);
}

QTEST_GUILESS_MAIN(TestResultRelay)
#include "tst_result_relay.moc"
