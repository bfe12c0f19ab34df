// The SMS countdown, registration and version workers against the fake service: what
// they send, the maps they emit for every kind of reply, the countdown's schedule, and
// which failures reach the failure handler.
#include "function/failure.h"
#include "function/function_getinfo.h"
#include "function/register_login.h"
#include "function/reply_failure.h"
#include "function/timer.h"
#include "function/utf8.h"
#include "support/fake_service.h"
#include "support/timing.h"

#include <QtTest>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
Q_DECLARE_METATYPE(FakeReply)
using OptionalReal = std::optional<double>;
Q_DECLARE_METATYPE(OptionalReal)

namespace {
const QString kSms = QStringLiteral("/guiapi/gui_sms");
const QString kRegister = QStringLiteral("/guiapi/gui_register");
const QString kVersion = QStringLiteral("/guiapi/gui_update");

// Stands in for the window: collects what arrives on the GUI thread.
class Receiver : public QObject {
    Q_OBJECT
public:
    QList<ResultMap> received;
public slots:
    void take(const ResultMap &map) { received.append(map); }
};

// Counts the calls of the failure handler while it lives.
class FailureCounter {
public:
    FailureCounter() {
        setFailureHandler([this](const QString &, const QString &, const QString &) { ++calls; });
    }
    ~FailureCounter() { setFailureHandler(nullptr); }
    std::atomic<int> calls{0};
};

// Runs a worker to its end and returns what it emitted.
QList<ResultMap> runToEnd(Worker *worker) {
    Receiver receiver;
    QObject::connect(worker, &Worker::data, &receiver, &Receiver::take);
    QPointer<Worker> alive = worker;
    startWorker(worker);
    if (!QTest::qWaitFor([&] { return alive.isNull(); }, kMustHappenMs))
        qWarning("worker did not end");
    QCoreApplication::processEvents();
    return receiver.received;
}

// When each tick left the worker, in milliseconds after the first.
class TickStamps {
public:
    void add() {
        std::lock_guard<std::mutex> guard(lock);
        stamps.append(std::chrono::steady_clock::now());
    }
    int size() {
        std::lock_guard<std::mutex> guard(lock);
        return int(stamps.size());
    }
    QList<qint64> since() {
        std::lock_guard<std::mutex> guard(lock);
        QList<qint64> result;
        for (const auto &stamp : stamps)
            result.append(
                std::chrono::duration_cast<std::chrono::milliseconds>(stamp - stamps.first()).count());
        return result;
    }

private:
    std::mutex lock;
    QList<std::chrono::steady_clock::time_point> stamps;
};

ResultMap failure(const QString &msg) {
    return ResultMap{{"code", 500}, {"msg", qstringToUtf8(msg)}, {"failure", true}};
}
} // namespace

class TestAccountWorkers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void countdownSendsTheNumberAndTicksSixtyTimesWithoutWaitingForTheWindow();
    void smsRefusalsAndFailures_data();
    void smsRefusalsAndFailures();
    void registrationForwardsTheReplyAsReceived_data();
    void registrationForwardsTheReplyAsReceived();
    void registrationFailures_data();
    void registrationFailures();
    void versionOutcomes_data();
    void versionOutcomes();

    // Last: it leaves a countdown running that only the quit at the end stops.
    void realTicksAreOneSecondApart();
    void cleanupTestCase();

private:
    std::unique_ptr<FakeService> service;
};

void TestAccountWorkers::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
    service->useAsService();
}

void TestAccountWorkers::init() {
    service->clearRequests();
}

void TestAccountWorkers::countdownSendsTheNumberAndTicksSixtyTimesWithoutWaitingForTheWindow() {
    service->setReply(kSms,
                      FakeReply::json(R"({"code": 200, "msg": "发送成功", "smscode": "0427", "x": 1})"));
    const auto tick = 20ms;
    auto *worker = new timer::BackendThread(QStringLiteral("13800138000"), tick);
    // Counted on the worker's thread, as the ticks leave it.
    const auto emitted = std::make_shared<std::atomic<int>>(0);
    connect(
        worker, &Worker::data, worker, [emitted](const ResultMap &) { ++*emitted; }, Qt::DirectConnection);
    Receiver window;
    connect(worker, &Worker::data, &window, &Receiver::take);
    QPointer<Worker> alive = worker;
    QElapsedTimer clock;
    clock.start();
    startWorker(worker);

    QTRY_VERIFY_WITH_TIMEOUT(emitted->load() >= 1, kMustHappenMs);
    // A busy window: the countdown must go on meanwhile.
    const int before = emitted->load();
    std::this_thread::sleep_for(500ms);
    QVERIFY2(emitted->load() >= before + 10, qPrintable(QString::number(emitted->load() - before)));

    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), kMustHappenMs);
    // 60 ticks one tick apart, the last followed by one more tick.
    QVERIFY(clock.elapsed() >= 60 * tick.count());
    QCoreApplication::processEvents();
    QCOMPARE(window.received.size(), 60);
    for (int i = 0; i < 60; ++i) {
        const ResultMap &map = window.received[i];
        QCOMPARE(map["djs"], ResultMap(std::to_string(59 - i)));
        QCOMPARE(map["code"], ResultMap(200));
        QCOMPARE(map["msg"], ResultMap("发送成功"));
        QCOMPARE(map["verify"], ResultMap("0427"));
        QCOMPARE(map["phone"], ResultMap("13800138000"));
    }

    const auto requests = service->requestsTo(kSms);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QByteArray("POST"));
    QCOMPARE(requests[0].body, QByteArray("phone=13800138000"));
    QVERIFY(!requests[0].hasHeader("Cookie"));
}

void TestAccountWorkers::smsRefusalsAndFailures_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<ResultMap>("outcome");
    QTest::addColumn<int>("logged");
    QTest::newRow("another code is one refusal with the service's code and msg")
        << FakeReply::json(R"({"code": 429, "msg": "请求过于频繁", "smscode": "1111"})")
        << ResultMap{{"code", 429}, {"msg", "请求过于频繁"}} << 0;
    QTest::newRow("code 200 without smscode is a bad reply")
        << FakeReply::json(R"({"code": 200, "msg": "发送成功"})") << failure(kBadReplyMsg) << 1;
    QTest::newRow("a reply without msg is a bad reply")
        << FakeReply::json(R"({"code": 400})") << failure(kBadReplyMsg) << 1;
    QTest::newRow("a body that is not JSON is a bad reply")
        << FakeReply::text("<html>502</html>", "text/html", 502) << failure(kBadReplyMsg) << 1;
    QTest::newRow("a dropped connection is a connection failure")
        << FakeReply::drop() << failure(kConnectionFailedMsg) << 1;
}

void TestAccountWorkers::smsRefusalsAndFailures() {
    QFETCH(FakeReply, reply);
    QFETCH(ResultMap, outcome);
    QFETCH(int, logged);
    service->setReply(kSms, reply);
    FailureCounter failures;
    const QList<ResultMap> maps = runToEnd(new timer::BackendThread(QStringLiteral("13800138000"), 20ms));
    QCOMPARE(maps.size(), 1);
    QCOMPARE(maps[0], outcome);
    QCOMPARE(failures.calls.load(), logged);
}

void TestAccountWorkers::registrationForwardsTheReplyAsReceived_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("unread keys included") << QByteArray(R"({"code": 200.0, "msg": "注册成功", "uid": 7})");
    // The account was created: the window has to hear so even without a text to show.
    QTest::newRow("code 200 without msg") << QByteArray(R"({"code": 200})");
}

void TestAccountWorkers::registrationForwardsTheReplyAsReceived() {
    QFETCH(QByteArray, body);
    service->setReply(kRegister, FakeReply::json(body));
    FailureCounter failures;
    const QList<ResultMap> maps = runToEnd(new register_login::BackendThread(
        QStringLiteral("墨序 用户"), QStringLiteral("pa$$:1"), QStringLiteral("13800138000")));
    QCOMPARE(maps.size(), 1);
    QCOMPARE(maps[0], ResultMap::parse(body.toStdString()));
    QCOMPARE(failures.calls.load(), 0);

    const auto requests = service->requestsTo(kRegister);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(
        requests[0].body,
        QByteArray("username=%E5%A2%A8%E5%BA%8F+%E7%94%A8%E6%88%B7&password=pa%24%24%3A1&phone=13800138000"));
    QVERIFY(!requests[0].hasHeader("Cookie"));
}

void TestAccountWorkers::registrationFailures_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QString>("msg");
    QTest::newRow("dropped connection") << FakeReply::drop() << kConnectionFailedMsg;
    QTest::newRow("body not JSON") << FakeReply::text("oops", "text/plain") << kBadReplyMsg;
    QTest::newRow("JSON that is not an object") << FakeReply::json("[200]") << kBadReplyMsg;
    QTest::newRow("code missing") << FakeReply::json(R"({"msg": "注册成功"})") << kBadReplyMsg;
    QTest::newRow("a refusal without msg") << FakeReply::json(R"({"code": 400})") << kBadReplyMsg;
}

void TestAccountWorkers::registrationFailures() {
    QFETCH(FakeReply, reply);
    QFETCH(QString, msg);
    service->setReply(kRegister, reply);
    FailureCounter failures;
    const QList<ResultMap> maps = runToEnd(new register_login::BackendThread(
        QStringLiteral("user"), QStringLiteral("secret"), QStringLiteral("13800138000")));
    QCOMPARE(maps.size(), 1);
    QCOMPARE(maps[0], failure(msg));
    QVERIFY(isRequestFailure(maps[0]));
    QCOMPARE(failures.calls.load(), 1);
}

void TestAccountWorkers::versionOutcomes_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<OptionalReal>("banben"); // nothing: the failure outcome
    const OptionalReal failed;
    QTest::newRow("a JSON number") << FakeReply::json(
                                          R"({"banben": 4.1, "info": "<b>新</b>", "state": false})")
                                   << OptionalReal(4.1);
    QTest::newRow("an integer") << FakeReply::json(R"({"banben": 5, "info": "", "state": 1})")
                                << OptionalReal(5);
    QTest::newRow("a text with blanks around it")
        << FakeReply::json(R"({"banben": " 4.03\t", "info": "", "state": null})") << OptionalReal(4.03);
    QTest::newRow("a text that is no number")
        << FakeReply::json(R"({"banben": "v4.1", "info": "", "state": true})") << failed;
    QTest::newRow("an empty text") << FakeReply::json(R"({"banben": "", "info": "", "state": true})")
                                   << failed;
    QTest::newRow("NaN as text") << FakeReply::json(R"({"banben": "nan", "info": "", "state": true})")
                                 << failed;
    QTest::newRow("infinity as text")
        << FakeReply::json(R"({"banben": "inf", "info": "", "state": true})") << failed;
    QTest::newRow("a number too large for a real")
        << FakeReply::json(R"({"banben": 1e999, "info": "", "state": true})") << failed;
    QTest::newRow("a boolean") << FakeReply::json(R"({"banben": true, "info": "", "state": true})") << failed;
    QTest::newRow("info missing") << FakeReply::json(R"({"banben": 9, "state": true})") << failed;
    QTest::newRow("state missing") << FakeReply::json(R"({"banben": 9, "info": ""})") << failed;
    QTest::newRow("body not JSON") << FakeReply::text("<html></html>", "text/html") << failed;
    QTest::newRow("dropped connection") << FakeReply::drop() << failed;
}

void TestAccountWorkers::versionOutcomes() {
    QFETCH(FakeReply, reply);
    QFETCH(OptionalReal, banben);
    service->setReply(kVersion, reply);
    FailureCounter failures;
    const QList<ResultMap> maps = runToEnd(new function_getinfo::BackendThread_update_getinfo());
    QCOMPARE(maps.size(), 1);
    if (banben) {
        const ResultMap sent = ResultMap::parse(reply.body.toStdString());
        QCOMPARE(maps[0],
                 (ResultMap{
                     {"code", 200}, {"banben", *banben}, {"info", sent["info"]}, {"state", sent["state"]}}));
        QVERIFY(maps[0]["banben"].is_number_float());
    } else {
        QCOMPARE(maps[0], (ResultMap{{"code", 400}}));
    }
    QCOMPARE(failures.calls.load(), 0);

    const auto requests = service->requestsTo(kVersion);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].method, QByteArray("GET"));
    QCOMPARE(requests[0].path, QByteArray("/guiapi/gui_update"));
    QVERIFY(requests[0].body.isEmpty());
}

void TestAccountWorkers::realTicksAreOneSecondApart() {
    service->setReply(kSms, FakeReply::json(R"({"code": 200, "msg": "ok", "smscode": "1234"})"));
    auto *worker = new timer::BackendThread(QStringLiteral("13800138000"));
    // Shared with the worker's thread, which outlives this function until the quit.
    const auto stamps = std::make_shared<TickStamps>();
    connect(
        worker, &Worker::data, worker, [stamps](const ResultMap &) { stamps->add(); }, Qt::DirectConnection);
    startWorker(worker);
    QTRY_VERIFY_WITH_TIMEOUT(stamps->size() >= 4, mustHappenWithin(10000));
    const auto got = stamps->since();
    for (int i = 1; i < 4; ++i) {
        // Each tick is due a whole second after the one before it: it may be late,
        // never early, and a late one does not push back the ones after it.
        QVERIFY2(got[i] >= i * 1000 - 5, qPrintable(QString::number(got[i])));
        if (!sanitizedBuild())
            QVERIFY2(got[i] <= i * 1000 + 200, qPrintable(QString::number(got[i])));
    }
}

void TestAccountWorkers::cleanupTestCase() {
    QVERIFY(shutdownWorkers(std::chrono::milliseconds(mustHappenWithin(5000))));
    service.reset();
}

QTEST_GUILESS_MAIN(TestAccountWorkers)
#include "tst_account_workers.moc"
