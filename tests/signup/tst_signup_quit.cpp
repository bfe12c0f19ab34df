// Quitting while an SMS code and a sign-up wait for their replies: the requests fail on
// purpose, which is no failure of theirs. Nothing reaches the log and the window hears
// of no connection failure. Aborting is for good, so this is a program of its own.
#include "function/error_log.h"
#include "function/failure.h"
#include "function/register_login.h"
#include "function/timer.h"
#include "support/fake_service.h"
#include "support/timing.h"

#include <QPointer>
#include <QtTest>
#include <atomic>

class TestSignupQuit : public QObject {
    Q_OBJECT
private slots:
    void quittingLeavesNoRecordAndNoMap();
};

void TestSignupQuit::quittingLeavesNoRecordAndNoMap() {
    registerResultMapType();
    std::atomic<int> failureCalls{0};
    setFailureHandler([&](const QString &, const QString &, const QString &) { ++failureCalls; });
    QDir().mkpath(QStringLiteral("info"));
    QFile::remove(errorLogPath());

    FakeService service;
    service.useAsService();
    service.setReply("/guiapi/gui_sms", FakeReply::never());
    service.setReply("/guiapi/gui_register", FakeReply::never());
    const QList<Worker *> workers{new timer::BackendThread(QStringLiteral("13800138000")),
                                  new register_login::BackendThread(QStringLiteral("user"),
                                                                    QStringLiteral("secret"),
                                                                    QStringLiteral("13800138000"))};
    QList<QPointer<Worker>> alive;
    int maps = 0;
    for (Worker *worker : workers) {
        alive.append(worker);
        connect(worker, &Worker::data, this, [&maps](const ResultMap &) { ++maps; });
        startWorker(worker);
    }
    QTRY_COMPARE_WITH_TIMEOUT(service.requestCount(), 2, kMustHappenMs);

    QVERIFY(shutdownWorkers(std::chrono::milliseconds(kMustHappenMs)));
    for (const QPointer<Worker> &worker : alive)
        QVERIFY(worker && worker->wait(kMustHappenMs));
    QCoreApplication::processEvents();

    QFile log(errorLogPath());
    QVERIFY2(!log.exists() || log.size() == 0,
             log.open(QIODevice::ReadOnly) ? log.readAll().constData() : "unreadable log");
    QCOMPARE(failureCalls.load(), 0);
    QCOMPARE(maps, 0); // the window is going away: nothing to tell it
}

QTEST_GUILESS_MAIN(TestSignupQuit)
#include "tst_signup_quit.moc"
