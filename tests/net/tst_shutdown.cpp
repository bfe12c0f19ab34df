#include "function/failure.h"
#include "function/service_session.h"
#include "function/worker.h"
#include "support/fake_service.h"
#include "support/timing.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QtTest>
#include <atomic>
#include <mutex>

using namespace std::chrono_literals;

namespace {

std::mutex messagesLock;
QStringList warnings;

void recordMessage(QtMsgType type, const QMessageLogContext &, const QString &text) {
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    std::lock_guard<std::mutex> guard(messagesLock);
    warnings.append(text);
}

class WaitingWorker : public Worker {
    Q_OBJECT
public:
    explicit WaitingWorker(std::shared_ptr<ServiceSession> session) : session_(std::move(session)) {}
    std::atomic<bool> threwConnectionError{false};

protected:
    void work() override {
        try {
            session_->postForm("/function/yjwycapi", {{"dict_data", "{}"}});
        } catch (const ConnectionError &) {
            threwConnectionError.store(true);
            throw; // a worker that catches nothing: the failure handler must stay quiet at quit
        }
        emit data(ResultMap{{"code", 200}});
    }

private:
    std::shared_ptr<ServiceSession> session_;
};

class SleepingWorker : public Worker {
    Q_OBJECT
public:
    std::atomic<bool> woke{false};

protected:
    void work() override {
        if (!sleepUnlessQuitting(1h))
            woke.store(true);
    }
};

} // namespace

// Quitting: every worker waiting on the network or asleep ends at once. Aborting is
// for good, so this is a program of its own.
class TestShutdown : public QObject {
    Q_OBJECT
private slots:
    void quittingEndsWaitingWorkersAtOnce();
};

void TestShutdown::quittingEndsWaitingWorkersAtOnce() {
    std::atomic<int> failureCalls{0};
    setFailureHandler([&](const QString &, const QString &, const QString &) { ++failureCalls; });
    qInstallMessageHandler(recordMessage);

    FakeService service;
    service.setReply("/function/yjwycapi", FakeReply::never());
    auto session = std::make_shared<ServiceSession>(service.settings());
    int maps = 0;

    QList<QPointer<WaitingWorker>> waiting;
    for (int i = 0; i < 8; ++i) {
        auto *w = new WaitingWorker(session);
        connect(w, &Worker::data, this, [&maps](const ResultMap &) { ++maps; });
        waiting.append(w);
        startWorker(w);
    }
    auto *sleeper = new SleepingWorker;
    QPointer<SleepingWorker> sleeperRef = sleeper;
    startWorker(sleeper);
    // Eight TLS handshakes can take many seconds in a sanitizer build on two loaded cores.
    QTRY_COMPARE_WITH_TIMEOUT(service.requestCount(), 8, kMustHappenMs);
    QCOMPARE(runningWorkerCount(), 9);

    QElapsedTimer clock;
    clock.start();
    // Ending within a second is the program's promise, checked where time means something;
    // under a sanitizer on a shared machine only the ending is.
    const auto grace = sanitizedBuild() ? kMustHappen : 1000ms;
    const bool allEnded = shutdownWorkers(grace);
    for (const auto &w : waiting)
        QVERIFY(w && w->wait(grace.count()));
    QVERIFY(sleeperRef && sleeperRef->wait(grace.count()));
    const qint64 took = clock.elapsed();
    std::fprintf(stderr, "9 workers ended %lld ms after the quit\n", took);

    QVERIFY(allEnded);
    if (!sanitizedBuild())
        QVERIFY2(took < 1000, QByteArray::number(took).constData());
    QCOMPARE(runningWorkerCount(), 0);
    for (const auto &w : waiting)
        QVERIFY(w->threwConnectionError.load());
    QVERIFY(sleeperRef->woke.load());
    QCoreApplication::processEvents();
    QCOMPARE(maps, 0);
    QCOMPARE(failureCalls.load(), 0);

    // Requests after the quit fail at once without touching the network.
    const int before = service.requestCount();
    clock.restart();
    QVERIFY_EXCEPTION_THROWN(session->postEmpty("/guiapi/uselist"), ConnectionError);
    if (!sanitizedBuild())
        QVERIFY(clock.elapsed() < 100);
    QCOMPARE(service.requestCount(), before);

    qInstallMessageHandler(nullptr);
    std::lock_guard<std::mutex> guard(messagesLock);
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

QTEST_GUILESS_MAIN(TestShutdown)
#include "tst_shutdown.moc"
