// A batch run keeps one connection for all its files, logged in or not, and the plain
// client still sends no cookie although every reply sets one.
#include "function/function_zh.h"
#include "support/fake_service.h"
#include "support/timing.h"

#include <QTemporaryDir>
#include <QtTest>

class TestBatchConnections : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void oneConnectionForTheWholeRun_data();
    void oneConnectionForTheWholeRun();

private:
    std::unique_ptr<FakeService> service;
};

void TestBatchConnections::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
    service->useAsService();
    service->setReply("/login", FakeReply::json(R"({"validation": true})").withCookie("sid=7; Path=/"));
    service->setReply(
        "/function/yjwycapi",
        FakeReply::json(R"({"code": 200, "data": {"n_content": "新"}})").withCookie("seen=1; Path=/"));
}

void TestBatchConnections::oneConnectionForTheWholeRun_data() {
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("without a login") << false;
    QTest::newRow("with a session") << true;
}

void TestBatchConnections::oneConnectionForTheWholeRun() {
    QFETCH(bool, loggedIn);
    constexpr int kFiles = 20;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList files;
    for (int i = 0; i < kFiles; ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.txt").arg(i));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("第%1篇文章。").arg(i).toUtf8());
        files << path;
    }
    const QString out = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));

    std::shared_ptr<ServiceSession> session;
    if (loggedIn) {
        session = std::make_shared<ServiceSession>(service->settings());
        session->postForm("/login", {{"username", "u"}, {"password", "p"}});
    }
    service->clearRequests();
    const int connectionsBefore = service->totalConnections();

    auto *worker = new function_zh::BackendThread_piliang(session, QStringLiteral("Ai1"), "False", "False",
                                                          "False", files, out);
    int converted = 0;
    bool ended = false;
    connect(worker, &Worker::data, this, [&](const ResultMap &map) {
        if (jsonKeyEquals(map, "code", 0))
            ended = true;
        else if (jsonText(map["state"]) == function_zh::kStateConverted)
            ++converted;
    });
    startWorker(worker);
    QTRY_VERIFY_WITH_TIMEOUT(ended, kMustHappenMs);
    QCOMPARE(converted, kFiles);

    const QList<RecordedRequest> sent = service->requestsTo("/function/yjwycapi");
    QCOMPARE(sent.size(), kFiles);
    // A session that logged in on its own connection may open one more for the run.
    QVERIFY2(service->totalConnections() - connectionsBefore <= 1,
             QByteArray::number(service->totalConnections() - connectionsBefore).constData());
    for (const RecordedRequest &r : sent) {
        if (loggedIn)
            QVERIFY2(r.header("Cookie").contains("sid=7"), r.header("Cookie").constData());
        else
            QVERIFY2(!r.hasHeader("Cookie"), r.header("Cookie").constData());
    }
}

QTEST_GUILESS_MAIN(TestBatchConnections)
#include "tst_batch_connections.moc"
