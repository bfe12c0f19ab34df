#include "function/failure.h"
#include "function/worker.h"
#include "support/timing.h"

#include <QPointer>
#include <QtTest>
#include <atomic>
#include <functional>
#include <stdexcept>

namespace {

class ScriptedWorker : public Worker {
    Q_OBJECT
public:
    explicit ScriptedWorker(std::function<void(ScriptedWorker &)> script) : script_(std::move(script)) {}
    void emitMap(const ResultMap &map) { emit data(map); }

protected:
    void work() override { script_(*this); }

private:
    std::function<void(ScriptedWorker &)> script_;
};

// Stands in for the window: one slot, run on the GUI thread, collecting what arrives.
class Receiver : public QObject {
    Q_OBJECT
public:
    QList<ResultMap> received;
    QList<Qt::HANDLE> threads;
public slots:
    void take_sig(const ResultMap &map) {
        received.append(map);
        threads.append(QThread::currentThreadId());
    }
};

struct FailureRecorder {
    struct Call {
        QString kind, text, trace;
    };
    std::shared_ptr<QList<Call>> calls = std::make_shared<QList<Call>>();
    std::shared_ptr<std::mutex> lock = std::make_shared<std::mutex>();
    FailureRecorder() {
        auto c = calls;
        auto l = lock;
        setFailureHandler([c, l](const QString &kind, const QString &text, const QString &trace) {
            std::lock_guard<std::mutex> guard(*l);
            c->append({kind, text, trace});
        });
    }
    ~FailureRecorder() { setFailureHandler(nullptr); }
    QList<Call> snapshot() const {
        std::lock_guard<std::mutex> guard(*lock);
        return *calls;
    }
};

ResultMap numbered(int i) {
    return ResultMap{{"code", 200}, {"n", i}};
}

} // namespace

class TestWorker : public QObject {
    Q_OBJECT
private slots:
    void mapsArriveInEmissionOrderOnTheGuiThread();
    void replacedWorkerStillDelivers();
    void throwingWorkReachesFailureHandlerOnce();
    void endedWorkerDeletesItself();
};

void TestWorker::mapsArriveInEmissionOrderOnTheGuiThread() {
    Receiver window;
    auto *worker = new ScriptedWorker([](ScriptedWorker &w) {
        for (int i = 0; i < 2000; ++i)
            w.emitMap(numbered(i));
    });
    connect(worker, &Worker::data, &window, &Receiver::take_sig);
    startWorker(worker);
    QTRY_COMPARE_WITH_TIMEOUT(window.received.size(), 2000, kMustHappenMs);
    for (int i = 0; i < 2000; ++i)
        QCOMPARE(window.received[i]["n"].get<int>(), i);
    QVERIFY(window.threads.count(QThread::currentThreadId()) == 2000);
}

void TestWorker::replacedWorkerStillDelivers() {
    Receiver window;
    std::atomic<bool> secondStarted{false};
    QPointer<Worker> backend;

    auto *first = new ScriptedWorker([&](ScriptedWorker &w) {
        w.emitMap(numbered(1));
        while (!secondStarted.load())
            QThread::msleep(1);
        w.emitMap(numbered(2)); // after the window replaced its reference
    });
    backend = first;
    connect(backend, &Worker::data, &window, &Receiver::take_sig);
    startWorker(backend);

    auto *second = new ScriptedWorker([&](ScriptedWorker &w) {
        secondStarted.store(true);
        w.emitMap(numbered(10));
    });
    backend = second;
    connect(backend, &Worker::data, &window, &Receiver::take_sig);
    startWorker(backend);

    QTRY_COMPARE_WITH_TIMEOUT(window.received.size(), 3, kMustHappenMs);
    QList<int> got;
    for (const ResultMap &m : window.received)
        got.append(m["n"].get<int>());
    QVERIFY(got.indexOf(1) < got.indexOf(2));
    QVERIFY(got.contains(10));
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
}

void TestWorker::throwingWorkReachesFailureHandlerOnce() {
    FailureRecorder failures;
    Receiver window;
    auto *worker = new ScriptedWorker([](ScriptedWorker &w) {
        w.emitMap(numbered(1));
        throw std::runtime_error("reply has no key validation");
    });
    QPointer<Worker> alive = worker;
    connect(worker, &Worker::data, &window, &Receiver::take_sig);
    startWorker(worker);
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), kMustHappenMs); // deleted once its run has ended
    QTRY_COMPARE_WITH_TIMEOUT(failures.snapshot().size(), 1, kMustHappenMs);
    const auto call = failures.snapshot().first();
    QCOMPARE(call.text, QString("reply has no key validation"));
    QVERIFY(call.trace.contains("ScriptedWorker"));
    QTest::qWait(50);
    QCOMPARE(window.received.size(), 1); // only what came before the failure
    QCOMPARE(failures.snapshot().size(), 1);
}

void TestWorker::endedWorkerDeletesItself() {
    QPointer<ScriptedWorker> worker = new ScriptedWorker([](ScriptedWorker &w) { w.emitMap(numbered(0)); });
    startWorker(worker);
    QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), kMustHappenMs);
    QCOMPARE(runningWorkerCount(), 0);
}

QTEST_GUILESS_MAIN(TestWorker)
#include "tst_worker.moc"
