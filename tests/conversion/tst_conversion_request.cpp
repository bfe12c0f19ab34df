// The conversion request and the single-article worker against the fake service:
// which failures become the time-out marker, which propagate, the maps the worker
// emits, and which client carries the cookies.
#include "function/error_log.h"
#include "function/function_zh.h"
#include "support/fake_service.h"
#include "support/no_throw.h"
#include "support/nested_json.h"
#include "support/timing.h"

#include <QtTest>

using namespace std::chrono_literals;
Q_DECLARE_METATYPE(FakeReply)

namespace {
// A test of one limit gives the other all the room a loaded machine needs: a TLS
// handshake under a sanitizer can take many seconds, and must not pass for a read
// time-out. A reply that must arrive gets the same room.
const RequestLimits kShortRead{kMustHappen, 1000ms};
const RequestLimits kShortConnect{1000ms, kMustHappen};
const RequestLimits kRoomy{kMustHappen, kMustHappen};

QByteArray readLog() {
    QFile f(errorLogPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestConversionRequest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void readTimeOutGivesTheMarker();
    void connectFailuresPropagate();
    void redirectIntoAStalledHandshakeIsAConnectionFailure();
    void sessionCookiesGoAlongAndThePlainClientSendsNone();
    void workerEmitsOneMap_data();
    void workerEmitsOneMap();

private:
    std::unique_ptr<FakeService> service;
    ResultMap runWorker(int *emissions, RequestLimits limits);
};

void TestConversionRequest::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
}

void TestConversionRequest::init() {
    service->useAsService();
    service->clearRequests();
    QDir().mkpath(QStringLiteral("info"));
    QFile::remove(errorLogPath());
}

void TestConversionRequest::readTimeOutGivesTheMarker() {
    // The reply never comes, so only the read limit can end the wait.
    service->setReply("/function/yjwycapi", FakeReply::never());
    function_zh::ConversionResult result;
    VERIFY_NO_THROW(result =
                        function_zh::get_zhuanhuan_data(nullptr, function_zh::requestMap("Ai1", "a"), "False",
                                                        "False", "False", "PC客户端单篇模式", kShortRead));
    QVERIFY(result.timedOut());
    QCOMPARE(result.marker, QStringLiteral("超时"));
}

void TestConversionRequest::connectFailuresPropagate() {
    // Running out while connecting is a connection failure, not the marker.
    SilentTlsPort silent;
    overrideServiceSettings({silent.baseUrl(), service->caFile()});
    QVERIFY_EXCEPTION_THROWN(function_zh::get_zhuanhuan_data(nullptr, function_zh::requestMap("Ai1", "a"),
                                                             "False", "False", "False", "m", kShortConnect),
                             ConnectionError);
    ClosedPort closed;
    overrideServiceSettings({closed.baseUrl(), service->caFile()});
    QVERIFY_EXCEPTION_THROWN(function_zh::get_zhuanhuan_data(nullptr, function_zh::requestMap("Ai1", "a"),
                                                             "False", "False", "False", "m", kShortConnect),
                             ConnectionError);
}

void TestConversionRequest::sessionCookiesGoAlongAndThePlainClientSendsNone() {
    service->setReply("/login", FakeReply::json(R"({"validation": true})").withCookie("sid=42; Path=/"));
    service->setReply("/function/yjwycapi", FakeReply::text("<html>down</html>", "text/html", 500));
    auto session = std::make_shared<ServiceSession>(service->settings());
    VERIFY_NO_THROW(session->postForm("/login", {{"username", "u"}, {"password", "p"}}));

    function_zh::ConversionResult withSession, plain;
    VERIFY_NO_THROW(withSession =
                        function_zh::get_zhuanhuan_data(session, function_zh::requestMap("Ai2", "x"), "true",
                                                        "False", "true", "PC客户端批量模式"));
    // The reply comes back unparsed whatever its status.
    QCOMPARE(withSession.reply.status, 500L);
    QCOMPARE(withSession.reply.body, QByteArray("<html>down</html>"));
    VERIFY_NO_THROW(plain = function_zh::get_zhuanhuan_data(nullptr, function_zh::requestMap("Ai2", "x"),
                                                            "true", "False", "true", "PC客户端批量模式"));
    QCOMPARE(plain.reply.status, 500L);

    const auto sent = service->requestsTo("/function/yjwycapi");
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].header("Cookie"), QByteArray("sid=42"));
    QVERIFY(!sent[1].hasHeader("Cookie"));
    QVERIFY(sent[1].body.endsWith(
        "&option_data2=true&option_data5=False&option_data6=true&type_msg=PC%E5%AE%A2%E6%"
        "88%B7%E7%AB%AF%E6%89%B9%E9%87%8F%E6%A8%A1%E5%BC%8F"));
}

void TestConversionRequest::redirectIntoAStalledHandshakeIsAConnectionFailure() {
    // The wait for data starts again once the next hop is connected: while it connects, only
    // the connect limit runs, even when the wait for data is the shorter of the two.
    SilentTlsPort silent;
    service->setReply("/function/yjwycapi",
                      FakeReply::redirect((silent.baseUrl() + "/function/yjwycapi").toUtf8(), 307));
    const RequestLimits limits{std::chrono::milliseconds(mustHappenWithin(4000)),
                               std::chrono::milliseconds(mustHappenWithin(1500))};
    int emissions = -1;
    const ResultMap map = runWorker(&emissions, limits);
    QCOMPARE(emissions, 1);
    QCOMPARE(QByteArray::fromStdString(map.dump()), QByteArray(R"({"code":500,"msg":"转换失败"})"));
    const QByteArray log = readLog();
    QVERIFY2(log.count('\n') == 1 && log.contains("Timeout was reached"), log.constData());
    QCOMPARE(service->requestsTo("/function/yjwycapi").size(), 1);
}

ResultMap TestConversionRequest::runWorker(int *emissions, RequestLimits limits) {
    auto *worker = new function_zh::BackendThread(nullptr, function_zh::requestMap("Ai1", "文"), "False",
                                                  "False", "False", limits);
    // Queued to this thread, as the window receives them; finished arrives after every map.
    QList<ResultMap> maps;
    bool finished = false;
    connect(worker, &Worker::data, this, [&](const ResultMap &map) { maps.append(map); });
    connect(worker, &QThread::finished, this, [&] { finished = true; });
    startWorker(worker);
    if (!QTest::qWaitFor([&] { return finished; }, kMustHappenMs))
        return ResultMap();
    *emissions = maps.size();
    return maps.value(0);
}

void TestConversionRequest::workerEmitsOneMap_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("logged");
    const FakeReply none;
    QTest::newRow("service map passed on unchanged, real code and key order kept")
        << FakeReply::json(R"({"msg": "好", "code": 200.0, "data": {"n_content": "新", "y_content": "原"}})")
        << false << QByteArray(R"({"msg":"好","code":200.0,"data":{"n_content":"新","y_content":"原"}})")
        << false;
    QTest::newRow("a refusal with another status is still the service's map")
        << FakeReply::json(R"({"code": 400, "msg": "积分不足"})", 403) << false
        << QByteArray(R"({"code":400,"msg":"积分不足"})") << false;
    QTest::newRow("status 500 is not read, even with a JSON body")
        << FakeReply::json(R"({"code": 200, "msg": "x"})", 500) << false
        << QByteArray(R"({"code":500,"msg":"服务器内部错误"})") << false;
    QTest::newRow("a JSON list is no map")
        << FakeReply::json("[1, 2]") << false << QByteArray(R"({"code":500,"msg":"转换失败"})") << false;
    QTest::newRow("not JSON") << FakeReply::text("ok", "text/plain") << false
                              << QByteArray(R"({"code":500,"msg":"转换失败"})") << false;
    // Deeper replies are refused before anything copies them: a copy recurses per level.
    QTest::newRow("a reply nested 64 levels deep is passed on")
        << FakeReply::json(nestedReply(64)) << false << nestedReply(64) << false;
    QTest::newRow("one level deeper is no reply to read")
        << FakeReply::json(nestedReply(65)) << false << QByteArray(R"({"code":500,"msg":"转换失败"})")
        << false;
    QTest::newRow("150000 levels are refused, not a crash")
        << FakeReply::json(nestedReply(150000)) << false << QByteArray(R"({"code":500,"msg":"转换失败"})")
        << false;
    QTest::newRow("read time-out") << FakeReply::never() << false
                                   << QByteArray(R"({"code":304,"msg":"转换超时"})") << false;
    QTest::newRow("dropped connection is logged by the worker")
        << FakeReply::drop() << false << QByteArray(R"({"code":500,"msg":"转换失败"})") << true;
    QTest::newRow("refused connection is logged by the worker")
        << none << true << QByteArray(R"({"code":500,"msg":"转换失败"})") << true;
}

void TestConversionRequest::workerEmitsOneMap() {
    QFETCH(FakeReply, reply);
    QFETCH(bool, refused);
    QFETCH(QByteArray, expected);
    QFETCH(bool, logged);
    ClosedPort closed;
    if (refused)
        overrideServiceSettings({closed.baseUrl(), service->caFile()});
    else
        service->setReply("/function/yjwycapi", reply);
    int emissions = -1;
    // Only the row about the read limit gets a short one; every other reply must arrive.
    const ResultMap map = runWorker(&emissions, reply.delay.count() > 0 ? kShortRead : kRoomy);
    QCOMPARE(emissions, 1);
    QCOMPARE(QByteArray::fromStdString(map.dump()), expected);
    const QByteArray log = readLog();
    if (logged) {
        // One worker record: the failure's text and one line end, no time.
        QVERIFY2(!log.isEmpty() && log.endsWith('\n') && !log.endsWith("\n\n") && log.count('\n') == 1,
                 log.constData());
    } else {
        QVERIFY2(log.isEmpty(), log.constData());
    }
}

QTEST_GUILESS_MAIN(TestConversionRequest)
#include "tst_conversion_request.moc"
