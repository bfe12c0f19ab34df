// The detection worker against the fake service: what it sends, the maps it
// emits, what it skips and logs, and which failures end the run.
#include "detect_fixture.h"

#include "function/function_jiance.h"
#include "support/timing.h"

#include <QtTest>
#include <memory>

using Maps = QList<ResultMap>;
Q_DECLARE_METATYPE(FakeReply)

namespace {
struct Run {
    Maps maps;
    bool finished = false;
};

// Runs a worker to its end and collects its maps on this thread.
Run runWorker(BackendThread_jiance *worker, bool cancelFirst = false) {
    Run run;
    QObject context;
    QObject::connect(worker, &Worker::data, &context, [&run](const ResultMap &map) { run.maps.append(map); });
    QObject::connect(worker, &QThread::finished, &context, [&run] { run.finished = true; });
    if (cancelFirst)
        worker->cancel();
    startWorker(worker);
    // Callers check `finished` themselves, next to what they expect of the run.
    (void)QTest::qWaitFor([&run] { return run.finished; }, kMustHappenMs);
    return run;
}

int logLines() {
    return int(errorLogText().count(QLatin1Char('\n')));
}
} // namespace

class TestDetectWorker : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void withoutSessionNothingIsSent();
    void sendsEachPieceThenTheEndPost();
    void scoresOverAllPiecesAndSkipsStatus500();
    void keepsTheReplysKeysAndAddsTwo();
    void unusableYclSkipsThePieceWithOneLogLine_data();
    void unusableYclSkipsThePieceWithOneLogLine();
    void unusableIdStillCountsInTheScore_data();
    void unusableIdStillCountsInTheScore();
    void failuresEndTheRunWithoutEndMap_data();
    void failuresEndTheRunWithoutEndMap();
    void widthZeroEndsBeforeAnyRequest();
    void cancelledBeforeTheFirstPieceStillSendsTheEndPost();

private:
    std::unique_ptr<FakeService> service;
    std::shared_ptr<ServiceSession> session;
    BackendThread_jiance *worker(const QString &text, std::optional<int> width = std::nullopt) {
        return new BackendThread_jiance(session, text, width);
    }
};

void TestDetectWorker::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
    // One session for all: the fake sets no cookies, and loading the trusted roots
    // for a new one takes seconds under a sanitizer.
    session = std::make_shared<ServiceSession>(service->settings());
    QDir().mkpath(QStringLiteral("info"));
}

void TestDetectWorker::init() {
    service->clearRequests();
    servePieces(*service, [](const QString &piece, int id) { return rated(piece, id, "80"); });
    QFile::remove(errorLogPath());
}

void TestDetectWorker::withoutSessionNothingIsSent() {
    const Run run = runWorker(new BackendThread_jiance(nullptr, QStringLiteral("a,b"), std::nullopt));
    QVERIFY(run.finished);
    QCOMPARE(run.maps, (Maps{ResultMap{{"code", 400}}}));
    QCOMPARE(service->requestCount(), 0);
}

void TestDetectWorker::sendsEachPieceThenTheEndPost() {
    // Punctuation split: an empty last piece is sent too.
    Run run = runWorker(worker(QStringLiteral("abc,")));
    QVERIFY(run.finished);
    QList<RecordedRequest> sent = service->requests();
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent.at(0).path, QByteArray("/function/ycdjcapi"));
    QCOMPARE(sent.at(0).body, QByteArray("data=abc&id=0"));
    QCOMPARE(sent.at(1).body, QByteArray("data=&id=1"));
    QCOMPARE(sent.at(2).path, QByteArray("/function/ycdjckc"));
    QCOMPARE(sent.at(2).method, QByteArray("POST"));
    QVERIFY(sent.at(2).body.isEmpty());
    QVERIFY(!sent.at(2).hasHeader("Content-Type"));
    QCOMPARE(run.maps.last(), (ResultMap{{"code", 0}}));

    // Width split: 44 characters at 22 give a third, empty piece; Chinese goes as UTF-8.
    service->clearRequests();
    const QString text = QString(22, QChar(u'字')) + QString(22, QChar(u'a'));
    run = runWorker(worker(text, 22));
    sent = service->requestsTo(kPiecePath);
    QCOMPARE(sent.size(), 3);
    QCOMPARE(sent.at(0).body, "data=" + QByteArray("%E5%AD%97").repeated(22) + "&id=0");
    QCOMPARE(sent.at(1).body, "data=" + QByteArray("a").repeated(22) + "&id=1");
    QCOMPARE(sent.at(2).body, QByteArray("data=&id=2"));
    QCOMPARE(service->requestsTo(kEndPath).size(), 1);
}

void TestDetectWorker::scoresOverAllPiecesAndSkipsStatus500() {
    const QByteArray ycl[] = {"80", "60", "0", "\"69.9\""};
    servePieces(*service, [&ycl](const QString &piece, int id) {
        return id == 2 ? FakeReply::text("busy", "text/plain", 500) : rated(piece, id, ycl[id]);
    });
    const Run run = runWorker(worker(QStringLiteral("一，二，三，四")));
    QVERIFY(run.finished);
    // Four pieces, the third skipped: it adds nothing but still counts in the divisor.
    QCOMPARE(run.maps.size(), 4);
    QCOMPARE(run.maps.at(0)["ycd"].get<double>(), 20.0);
    QCOMPARE(jsonText(run.maps.at(0)["ycl_jg"]), QStringLiteral("少量重复"));
    QCOMPARE(run.maps.at(1)["ycd"].get<double>(), 35.0);
    QCOMPARE(jsonText(run.maps.at(1)["ycl_jg"]), QStringLiteral("中等重复"));
    // "69.9" is text holding a number: 69 counts, which is still medium.
    QCOMPARE(run.maps.at(2)["ycd"].get<double>(), 52.25);
    QCOMPARE(jsonText(run.maps.at(2)["ycl_jg"]), QStringLiteral("中等重复"));
    QCOMPARE(run.maps.at(2)["id"].get<int>(), 3);
    QCOMPARE(run.maps.at(3), (ResultMap{{"code", 0}}));
    QCOMPARE(service->requestsTo(kEndPath).size(), 1);
}

void TestDetectWorker::keepsTheReplysKeysAndAddsTwo() {
    servePieces(*service, [](const QString &, int) {
        return FakeReply::json(
            R"({"zzz": [1, {"a": null}], "code": 200.0, "ycl": 54.99, "id": "0", "keyword": "x"})");
    });
    const Run run = runWorker(worker(QStringLiteral("x")));
    QCOMPARE(run.maps.size(), 2);
    const ResultMap expected = ResultMap::parse(
        R"({"zzz": [1, {"a": null}], "code": 200.0, "ycl": 54.99, "id": "0", "keyword": "x", "ycl_jg": "严重重复", "ycd": 54.0})");
    QCOMPARE(run.maps.first().dump(), expected.dump());
}

void TestDetectWorker::unusableYclSkipsThePieceWithOneLogLine_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("logged");
    QTest::newRow("ycl not a number")
        << QByteArray(R"({"code": 200, "ycl": "很高", "id": 1, "keyword": "b"})") << "ycl \"很高\"";
    QTest::newRow("ycl NaN as text") << QByteArray(R"({"code": 200, "ycl": "nan", "id": 1, "keyword": "b"})")
                                     << "ycl \"nan\"";
    QTest::newRow("ycl infinite as text")
        << QByteArray(R"({"code": 200, "ycl": "-inf", "id": 1, "keyword": "b"})") << "ycl \"-inf\"";
    QTest::newRow("ycl whole part beyond int")
        << QByteArray(R"({"code": 200, "ycl": 3000000000.5, "id": 1, "keyword": "b"})") << "ycl 3000000000.5";
    QTest::newRow("ycl null") << QByteArray(R"({"code": 200, "ycl": null, "id": 1, "keyword": "b"})")
                              << "ycl null";
}

void TestDetectWorker::unusableYclSkipsThePieceWithOneLogLine() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, logged);
    servePieces(*service, [&reply](const QString &piece, int id) {
        return id == 1 ? FakeReply::json(reply) : rated(piece, id, "90");
    });
    const Run run = runWorker(worker(QStringLiteral("a,b,c")));
    QVERIFY(run.finished);
    QCOMPARE(run.maps.size(), 3);
    QCOMPARE(run.maps.at(0)["id"].get<int>(), 0);
    QCOMPARE(run.maps.at(1)["id"].get<int>(), 2);
    QCOMPARE(run.maps.at(1)["ycd"].get<double>(), 60.0); // (90 + 90) / 3: the skipped piece counts as 0
    QCOMPARE(run.maps.at(2), (ResultMap{{"code", 0}}));
    QCOMPARE(logLines(), 1);
    QVERIFY2(errorLogText().contains(logged), qPrintable(errorLogText()));
    QCOMPARE(service->requestsTo(kEndPath).size(), 1);
}

void TestDetectWorker::unusableIdStillCountsInTheScore_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("logged");
    QTest::newRow("an id that is no number")
        << QByteArray(R"({"code": 200, "ycl": 90, "id": "x", "keyword": "b"})") << "id \"x\"";
    QTest::newRow("an id past the last piece")
        << QByteArray(R"({"code": 200, "ycl": 90, "id": 2147483647, "keyword": "b"})") << "id 2147483647";
    QTest::newRow("an id equal to the piece count")
        << QByteArray(R"({"code": 200, "ycl": 90, "id": 3, "keyword": "b"})") << "id 3";
    QTest::newRow("a negative id") << QByteArray(R"({"code": 200, "ycl": 90, "id": -1, "keyword": "b"})")
                                   << "id -1";
    QTest::newRow("no id at all") << QByteArray(R"({"code": 200, "ycl": 90, "keyword": "b"})") << "no id";
}

void TestDetectWorker::unusableIdStillCountsInTheScore() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, logged);
    servePieces(*service, [&reply](const QString &piece, int id) {
        return id == 1 ? FakeReply::json(reply) : rated(piece, id, "90");
    });
    const Run run = runWorker(worker(QStringLiteral("a,b,c")));
    QVERIFY(run.finished);
    QCOMPARE(run.maps.size(), 4);
    // The piece is rated and counted; only the id that would name its row is gone.
    const ResultMap &stray = run.maps.at(1);
    QVERIFY(!stray.contains("id"));
    QCOMPARE(jsonText(stray["keyword"]), QStringLiteral("b"));
    QCOMPARE(jsonText(stray["ycl_jg"]), QStringLiteral("少量重复"));
    QCOMPARE(stray["ycd"].get<double>(), 60.0);
    QCOMPARE(run.maps.at(2)["id"].get<int>(), 2);
    QCOMPARE(run.maps.at(2)["ycd"].get<double>(), 90.0); // (90 + 90 + 90) / 3
    QCOMPARE(run.maps.at(3), (ResultMap{{"code", 0}}));
    QCOMPARE(logLines(), 1);
    QVERIFY2(errorLogText().contains(logged), qPrintable(errorLogText()));
}

void TestDetectWorker::failuresEndTheRunWithoutEndMap_data() {
    QTest::addColumn<QString>("failingPath");
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<int>("mapsBefore");
    QTest::addColumn<bool>("endPostTried");
    QTest::newRow("piece body not JSON")
        << kPiecePath << FakeReply::text("<html>", "text/html") << 1 << false;
    QTest::newRow("piece reply without ycl")
        << kPiecePath << FakeReply::json(R"({"code": 200, "id": 1})") << 1 << false;
    QTest::newRow("piece reply a JSON list") << kPiecePath << FakeReply::json("[1, 2]") << 1 << false;
    QTest::newRow("connection dropped on a piece") << kPiecePath << FakeReply::drop() << 1 << false;
    QTest::newRow("connection dropped on the end post") << kEndPath << FakeReply::drop() << 3 << true;
}

void TestDetectWorker::failuresEndTheRunWithoutEndMap() {
    QFETCH(QString, failingPath);
    QFETCH(FakeReply, reply);
    QFETCH(int, mapsBefore);
    QFETCH(bool, endPostTried);
    if (failingPath == kPiecePath)
        servePieces(*service, [&reply](const QString &piece, int id) {
            return id == 1 ? reply : rated(piece, id, "90");
        });
    else
        service->setReply(kEndPath, reply);
    const Run run = runWorker(worker(QStringLiteral("a,b,c")));
    QVERIFY(run.finished);
    QCOMPARE(run.maps.size(), mapsBefore);
    for (const ResultMap &map : run.maps)
        QVERIFY(!map.contains("code") || map["code"] != 0);
    // libcurl tries a request once more when a kept-alive connection drops.
    QCOMPARE(!service->requestsTo(kEndPath).isEmpty(), endPostTried);
    // One record from the failure handler, with its time.
    QVERIFY2(errorLogText().endsWith(QStringLiteral("\n\n")), qPrintable(errorLogText()));
}

void TestDetectWorker::widthZeroEndsBeforeAnyRequest() {
    const Run run = runWorker(worker(QStringLiteral("abc"), 0));
    QVERIFY(run.finished);
    QVERIFY(run.maps.isEmpty());
    QCOMPARE(service->requestCount(), 0);
    QVERIFY2(errorLogText().contains(QStringLiteral("width")), qPrintable(errorLogText()));
}

void TestDetectWorker::cancelledBeforeTheFirstPieceStillSendsTheEndPost() {
    const Run run = runWorker(worker(QStringLiteral("a,b")), true);
    QCOMPARE(run.maps, (Maps{ResultMap{{"code", 0}}}));
    QCOMPARE(service->requestsTo(kPiecePath).size(), 0);
    QCOMPARE(service->requestsTo(kEndPath).size(), 1);
}

QTEST_GUILESS_MAIN(TestDetectWorker)
#include "tst_detect_worker.moc"
