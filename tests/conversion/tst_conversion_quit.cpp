// Quitting while a single conversion waits for its reply: the request fails on
// purpose, which is no failure of the request and leaves no worker record.
// Aborting is for good, so this is a program of its own.
#include "function/error_log.h"
#include "function/failure.h"
#include "function/function_zh.h"
#include "support/fake_service.h"
#include "support/timing.h"

#include <QPointer>
#include <QtTest>
#include <atomic>

using namespace std::chrono_literals;

class TestConversionQuit : public QObject {
    Q_OBJECT
private slots:
    void quittingLeavesNoWorkerRecord();
};

void TestConversionQuit::quittingLeavesNoWorkerRecord() {
    registerResultMapType();
    std::atomic<int> failureCalls{0};
    setFailureHandler([&](const QString &, const QString &, const QString &) { ++failureCalls; });
    QDir().mkpath(QStringLiteral("info"));
    QFile::remove(errorLogPath());

    FakeService service;
    service.useAsService();
    service.setReply("/function/yjwycapi", FakeReply::never());
    auto *worker = new function_zh::BackendThread(nullptr, function_zh::requestMap("Ai1", "文"), "False",
                                                  "False", "False");
    QPointer<function_zh::BackendThread> alive = worker;
    int maps = 0;
    connect(worker, &Worker::data, this, [&maps](const ResultMap &) { ++maps; });
    startWorker(worker);
    QTRY_COMPARE_WITH_TIMEOUT(service.requestCount(), 1, kMustHappenMs);

    QVERIFY(shutdownWorkers(std::chrono::milliseconds(kMustHappenMs)));
    QVERIFY(alive && alive->wait(kMustHappenMs));
    QCoreApplication::processEvents();

    QFile log(errorLogPath());
    QVERIFY2(!log.exists() || log.size() == 0,
             log.open(QIODevice::ReadOnly) ? log.readAll().constData() : "unreadable log");
    QCOMPARE(failureCalls.load(), 0);
    QCOMPARE(maps, 0); // the window is going away: nothing to tell it
}

QTEST_GUILESS_MAIN(TestConversionQuit)
#include "tst_conversion_quit.moc"
