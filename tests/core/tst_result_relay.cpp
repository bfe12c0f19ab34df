// The relay between a worker's thread and the window's: order, nothing left behind at
// the end, and a receiver's failure that costs only its own map.
#include "function/failure.h"
#include "function/result_relay.h"
#include "support/timing.h"

#include <QtTest>
#include <atomic>
#include <thread>

class TestResultRelay : public QObject {
    Q_OBJECT
private slots:
    void everyMapArrivesInOrderBeforeWhatThePusherPostsNext();
    void aThrowingReceiverLosesOnlyItsOwnMap();
};

void TestResultRelay::everyMapArrivesInOrderBeforeWhatThePusherPostsNext() {
    QList<int> received;
    std::atomic<int> count{0};
    bool offThread = false;
    ResultRelay relay([&](const ResultMap &map) {
        offThread = offThread || QThread::currentThread() != qApp->thread();
        received.append(map.at("id").get<int>());
        ++count;
    });
    QObject context;
    QList<int> atTheEnd;
    bool ended = false;
    constexpr int kMaps = 2000;
    // The first map is delivered at once; the rest come while the relay collects, and
    // the pusher's own last event, which the window takes for the end of the run,
    // follows them straight away.
    std::thread pusher([&] {
        relay.push(ResultMap{{"id", 0}});
        while (count.load() == 0)
            std::this_thread::yield();
        for (int i = 1; i < kMaps; ++i)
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
    for (int i = 0; i < kMaps; ++i)
        expected.append(i);
    QCOMPARE(atTheEnd, expected);
    QVERIFY(!offThread);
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
