#include "function/service_session.h"
#include "support/fake_service.h"
#include "support/no_throw.h"
#include "support/timing.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
Q_DECLARE_METATYPE(FakeReply)

namespace {
// Runs `request` `times` times on each of 8 threads at once; returns how many did not
// answer 200 or threw.
int failuresOnEightThreads(int times, const std::function<long()> &request) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < times; ++i) {
                try {
                    if (request() != 200)
                        ++failures;
                } catch (...) {
                    ++failures;
                }
            }
        });
    for (std::thread &t : threads)
        t.join();
    return failures.load();
}
} // namespace

// The HTTPS client against the fake service: cookies, trust, redirects, limits, reuse.
class TestServiceSession : public QObject {
    Q_OBJECT
private slots:
    void loginCookieReachesRequestsFromEightThreads();
    void plainClientNeverSendsCookies();
    void twoSessionsKeepTheirCookiesApart();
    void cookieRules_data();
    void cookieRules();
    void cookiesSetByConcurrentRepliesAreAllKept();

    void refusesCertificate_data();
    void refusesCertificate();
    void trustsCertificateIssuedByTheCaFile();
    void caFileRewrittenInPlaceIsReadAnew();
    void sessionsMadeOnEightThreadsAtOnceAllConnect();
    void unreadableCaFileFailsEveryRequest();
    void caFileWithABadBlockIsRefusedWhole_data();
    void caFileWithABadBlockIsRefusedWhole();

    void followsHttpsRedirect();
    void refusesRedirectToPlainHttp();

    void readTimeoutIsItsOwnError_data();
    void readTimeoutIsItsOwnError();
    void connectTimeoutIsAConnectionFailure();
    void aStalledReconnectIsAConnectionFailure();
    void brokenConnections_data();
    void brokenConnections();

    void sequentialRequestsReuseOneConnection();
    void replySizeLimit_data();
    void replySizeLimit();

private:
    static ConnectionError expectConnectionError(const std::function<void()> &request, bool *isReadTimeout);
};

ConnectionError TestServiceSession::expectConnectionError(const std::function<void()> &request,
                                                          bool *isReadTimeout) {
    try {
        request();
    } catch (const ReadTimeoutError &e) {
        *isReadTimeout = true;
        return e;
    } catch (const ConnectionError &e) {
        *isReadTimeout = false;
        return e;
    } catch (const std::exception &e) {
        // Thrown on, this would end the whole program instead of failing one test.
        QTest::qFail((QByteArray("not a connection error: ") + e.what()).constData(), __FILE__, __LINE__);
        return ConnectionError(e.what());
    }
    QTest::qFail("the request succeeded", __FILE__, __LINE__);
    return ConnectionError("the request succeeded");
}

void TestServiceSession::loginCookieReachesRequestsFromEightThreads() {
    FakeService service;
    service.setReply("/login",
                     FakeReply::json(R"({"validation": true})").withCookie("sid=s3cr3t; Path=/; HttpOnly"));
    service.setReply("/guiapi/uselist", FakeReply::json(R"({"username": "u"})"));
    ServiceSession session(service.settings());
    QCOMPARE(session.postForm("/login", {{"username", "u"}, {"password", "p"}}).status, 200L);

    QCOMPARE(failuresOnEightThreads(25, [&] { return session.postEmpty("/guiapi/uselist").status; }), 0);
    const QList<RecordedRequest> seen = service.requestsTo("/guiapi/uselist");
    QCOMPARE(seen.size(), 200);
    for (const RecordedRequest &r : seen)
        QCOMPARE(r.header("Cookie"), QByteArray("sid=s3cr3t"));
    // The pool is shared and capped: 8 threads need about 8 connections, not one per request.
    QVERIFY2(service.totalConnections() <= 16, QByteArray::number(service.totalConnections()).constData());
}

void TestServiceSession::plainClientNeverSendsCookies() {
    FakeService service;
    service.setReply("/login", FakeReply::json(R"({"validation": true})").withCookie("sid=1; Path=/"));
    service.setReply("/guiapi/gui_update", FakeReply::json(R"({"banben": 1})"));
    PlainClient client(service.settings());
    QVERIFY(!client.keepsCookies());
    client.postForm("/login", {{"username", "u"}, {"password", "p"}});
    client.get("/guiapi/gui_update");
    client.postForm("/login", {{"username", "u"}, {"password", "p"}});
    const QList<RecordedRequest> seen = service.requests();
    QCOMPARE(seen.size(), 3);
    for (const RecordedRequest &r : seen)
        QVERIFY(!r.hasHeader("Cookie"));
}

void TestServiceSession::twoSessionsKeepTheirCookiesApart() {
    FakeService service;
    service.setHandler("/login", [](const RecordedRequest &r) {
        return FakeReply::json(R"({"validation": true})").withCookie("sid=" + r.body.mid(9, 1) + "; Path=/");
    });
    service.setReply("/guiapi/uselist", FakeReply::json("{}"));
    ServiceSession a(service.settings());
    ServiceSession b(service.settings());
    a.postForm("/login", {{"username", "a"}});
    b.postForm("/login", {{"username", "b"}});
    a.postEmpty("/guiapi/uselist");
    b.postEmpty("/guiapi/uselist");
    a.postEmpty("/guiapi/uselist");
    const QList<RecordedRequest> seen = service.requestsTo("/guiapi/uselist");
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen[0].header("Cookie"), QByteArray("sid=a"));
    QCOMPARE(seen[1].header("Cookie"), QByteArray("sid=b"));
    QCOMPARE(seen[2].header("Cookie"), QByteArray("sid=a"));
}

void TestServiceSession::cookieRules_data() {
    QTest::addColumn<QByteArrayList>("setCookies"); // one Set-Cookie per request to /set, in order
    QTest::addColumn<QString>("laterPath");
    QTest::addColumn<QByteArray>("expectedCookie");
    QTest::newRow("a later reply replaces the value")
        << QByteArrayList{"sid=1; Path=/", "sid=2; Path=/"} << "/guiapi/uselist" << QByteArray("sid=2");
    QTest::newRow("a reply that expires the cookie deletes it")
        << QByteArrayList{"sid=1; Path=/", "sid=gone; Path=/; Max-Age=0"} << "/guiapi/uselist"
        << QByteArray();
    QTest::newRow("a path-limited cookie goes only under its path")
        << QByteArrayList{"a=1; Path=/function", "b=2; Path=/"} << "/guiapi/uselist" << QByteArray("b=2");
    QTest::newRow("...and does go there")
        << QByteArrayList{"a=1; Path=/function"} << "/function/ycdjckc" << QByteArray("a=1");
    QTest::newRow("a cookie for another domain is ignored")
        << QByteArrayList{"x=1; Domain=service.example; Path=/"} << "/guiapi/uselist" << QByteArray();
}

void TestServiceSession::cookieRules() {
    QFETCH(QByteArrayList, setCookies);
    QFETCH(QString, laterPath);
    QFETCH(QByteArray, expectedCookie);
    FakeService service;
    service.setReply(laterPath, FakeReply::json("{}"));
    ServiceSession session(service.settings());
    for (const QByteArray &cookie : setCookies) {
        service.setReply("/set", FakeReply::json("{}").withCookie(cookie));
        session.postEmpty("/set");
    }
    session.postEmpty(laterPath);
    QCOMPARE(service.requestsTo(laterPath).value(0).header("Cookie"), expectedCookie);
}

void TestServiceSession::cookiesSetByConcurrentRepliesAreAllKept() {
    FakeService service;
    service.setHandler("/set", [](const RecordedRequest &r) {
        return FakeReply::json("{}").withCookie("t" + r.body.mid(2) + "=v; Path=/").withDelay(50ms);
    });
    service.setReply("/guiapi/uselist", FakeReply::json("{}"));
    ServiceSession session(service.settings());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&session, t] { session.postForm("/set", {{"t", QString::number(t)}}); });
    for (std::thread &t : threads)
        t.join();
    session.postEmpty("/guiapi/uselist");
    QByteArrayList sent = service.requestsTo("/guiapi/uselist").value(0).header("Cookie").split(';');
    for (QByteArray &c : sent)
        c = c.trimmed();
    std::sort(sent.begin(), sent.end());
    QCOMPARE(sent, (QByteArrayList{"t0=v", "t1=v", "t2=v", "t3=v", "t4=v", "t5=v", "t6=v", "t7=v"}));
}

void TestServiceSession::refusesCertificate_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("issued by a CA that is not trusted") << "untrusted";
    QTest::newRow("expired an hour ago") << "expired";
    QTest::newRow("made for another host name") << "other-host";
    QTest::newRow("self-signed, ca_file holds a different one") << "self-signed";
}

void TestServiceSession::refusesCertificate() {
    QFETCH(QString, kind);
    const std::vector<std::string> loopback{"IP:127.0.0.1", "DNS:localhost"};
    PemPair served;
    std::string trusted;
    if (kind == "untrusted") {
        const PemPair ca = makeSelfSignedCertificate("some CA", {}, -3600, 86400);
        const PemPair otherCa = makeSelfSignedCertificate("trusted CA", {}, -3600, 86400);
        served = makeCertificateSignedBy(ca, "127.0.0.1", loopback, -3600, 86400);
        trusted = otherCa.certificatePem;
    } else if (kind == "expired") {
        served = makeSelfSignedCertificate("127.0.0.1", loopback, -7200, -3600);
        trusted = served.certificatePem;
    } else if (kind == "other-host") {
        served = makeSelfSignedCertificate("service.example", {"DNS:service.example"}, -3600, 86400);
        trusted = served.certificatePem;
    } else {
        served = makeSelfSignedCertificate("127.0.0.1", loopback, -3600, 86400);
        trusted = makeSelfSignedCertificate("127.0.0.1", loopback, -3600, 86400).certificatePem;
    }
    FakeService service(served, trusted);
    service.setReply("/guiapi/gui_update", FakeReply::json("{}"));
    PlainClient client(service.settings());
    bool readTimeout = false;
    const ConnectionError e = expectConnectionError([&] { client.get("/guiapi/gui_update"); }, &readTimeout);
    QVERIFY(!readTimeout);
    QVERIFY2(QByteArray(e.what()).contains("SSL"), e.what());
    QCOMPARE(service.requestCount(), 0);
}

void TestServiceSession::trustsCertificateIssuedByTheCaFile() {
    const PemPair ca = makeSelfSignedCertificate("company CA", {}, -3600, 86400);
    FakeService service(makeCertificateSignedBy(ca, "127.0.0.1", {"IP:127.0.0.1"}, -3600, 86400),
                        ca.certificatePem);
    service.setReply("/guiapi/gui_update", FakeReply::json(R"({"banben": 4.02})"));
    PlainClient client(service.settings());
    QCOMPARE(readJsonObject(client.get("/guiapi/gui_update"))["banben"].get<double>(), 4.02);
}

void TestServiceSession::caFileRewrittenInPlaceIsReadAnew() {
    // Trust parsed once for the process must not outlive the file's content.
    FakeService first;
    FakeService second;
    first.setReply("/x", FakeReply::json("{}"));
    second.setReply("/x", FakeReply::json("{}"));
    QTemporaryDir dir;
    const QString caFile = dir.filePath("ca.pem");
    const auto writeCa = [&](const FakeService &from) {
        QFile in(from.caFile());
        QFile out(caFile);
        QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(in.readAll());
    };
    writeCa(first);
    QCOMPARE(PlainClient({first.baseUrl(), caFile}).get("/x").status, 200L);
    writeCa(second);
    QCOMPARE(ServiceSession({second.baseUrl(), caFile}).get("/x").status, 200L);
    bool readTimeout = false;
    expectConnectionError([&] { PlainClient({first.baseUrl(), caFile}).get("/x"); }, &readTimeout);
    QVERIFY(!readTimeout);
}

void TestServiceSession::sessionsMadeOnEightThreadsAtOnceAllConnect() {
    // Each login has its own session; their first handshakes share one parsed trust store.
    FakeService service;
    service.setReply("/login", FakeReply::json(R"({"validation": true})"));
    QCOMPARE(failuresOnEightThreads(3,
                                    [&] {
                                        ServiceSession session(service.settings());
                                        return session.postForm("/login", {{"username", "u"}}).status;
                                    }),
             0);
    QCOMPARE(service.requestCount(), 24);
}

void TestServiceSession::unreadableCaFileFailsEveryRequest() {
    FakeService service;
    ServiceSettings settings = service.settings();
    settings.caFile = QStringLiteral("no/such/ca.pem");
    PlainClient client(settings);
    bool readTimeout = false;
    const ConnectionError e = expectConnectionError([&] { client.get("/x"); }, &readTimeout);
    QVERIFY2(QByteArray(e.what()).contains("no/such/ca.pem"), e.what());
    QCOMPARE(service.requestCount(), 0);
}

void TestServiceSession::caFileWithABadBlockIsRefusedWhole_data() {
    // <trusted> stands for the service's certificate, <other> for one of another server.
    QTest::addColumn<QByteArray>("bundle");
    QTest::addColumn<QByteArray>("problem"); // empty: the file is fine
    const QByteArray damaged = "-----BEGIN CERTIFICATE-----\nMIIB!!!!notbase64\n-----END CERTIFICATE-----\n";
    const QByteArray notDer = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    QTest::newRow("a damaged block before the service's certificate")
        << QByteArray("<other>") + damaged + "<trusted>" << QByteArray("PEM block 2, at line ");
    QTest::newRow("a damaged block after it")
        << QByteArray("<trusted>") + damaged << QByteArray("PEM block 2");
    QTest::newRow("a block that is no certificate") << QByteArray("# bundle\n") + notDer + "<trusted>"
                                                    << QByteArray("PEM block 1, at line 2, cannot be read");
    QTest::newRow("a last block without its end line")
        << QByteArray("<trusted>") + damaged.left(damaged.indexOf("-----END")) << QByteArray("PEM block 2");
    QTest::newRow("notes between the blocks are fine")
        << QByteArray("# first\n<other>\n# second\n<trusted># end\n") << QByteArray();
}

void TestServiceSession::caFileWithABadBlockIsRefusedWhole() {
    QFETCH(QByteArray, bundle);
    QFETCH(QByteArray, problem);
    FakeService service;
    service.setReply("/x", FakeReply::json("{}"));
    QFile served(service.caFile());
    QVERIFY(served.open(QIODevice::ReadOnly));
    bundle.replace("<trusted>", served.readAll());
    bundle.replace(
        "<other>",
        QByteArray::fromStdString(
            makeSelfSignedCertificate("other", {"DNS:other.example"}, -3600, 86400).certificatePem));
    QTemporaryDir dir;
    const QString caFile = dir.filePath("bundle.pem");
    {
        QFile out(caFile);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(bundle) == bundle.size());
    }
    PlainClient client({service.baseUrl(), caFile});
    if (problem.isEmpty()) {
        QCOMPARE(client.get("/x").status, 200L);
        return;
    }
    bool readTimeout = false;
    const ConnectionError e = expectConnectionError([&] { client.get("/x"); }, &readTimeout);
    QVERIFY2(QByteArray(e.what()).contains(caFile.toUtf8()) && QByteArray(e.what()).contains(problem),
             e.what());
    QCOMPARE(service.requestCount(), 0);
}

void TestServiceSession::followsHttpsRedirect() {
    FakeService service;
    service.setReply("/old", FakeReply::redirect((service.baseUrl() + "/new").toUtf8(), 307));
    service.setReply("/new", FakeReply::json(R"({"code": 200})"));
    ServiceSession session(service.settings());
    const ServiceReply reply = session.postForm("/old", {{"a", "1"}});
    QCOMPARE(reply.status, 200L);
    QVERIFY(jsonKeyEquals(readJsonObject(reply), "code", 200));
    const QList<RecordedRequest> moved = service.requestsTo("/new");
    QCOMPARE(moved.size(), 1);
    QCOMPARE(moved.first().body, QByteArray("a=1"));
}

void TestServiceSession::refusesRedirectToPlainHttp() {
    FakeService service;
    service.setReply(
        "/old", FakeReply::redirect(QStringLiteral("http://127.0.0.1:%1/new").arg(service.port()).toUtf8()));
    ServiceSession session(service.settings());
    bool readTimeout = false;
    expectConnectionError([&] { session.postForm("/old", {{"password", "p"}}); }, &readTimeout);
    QVERIFY(!readTimeout);
    QCOMPARE(service.requestsTo("/new").size(), 0);
}

void TestServiceSession::readTimeoutIsItsOwnError_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<bool>("timesOut");
    const FakeReply body = FakeReply::json("{\"code\": 200, \"pad\": \"" + QByteArray(4000, 'x') + "\"}");
    // The stalls last until the service stops, so only the read limit can end them.
    QTest::newRow("no reply for longer than the limit") << FakeReply::never() << true;
    QTest::newRow("headers come, then the body stalls") << body.trickled(2, 24h) << true;
    QTest::newRow("slow but steady body outlasting the limit is fine") << body.trickled(6, 500ms) << false;
}

void TestServiceSession::readTimeoutIsItsOwnError() {
    QFETCH(FakeReply, reply);
    QFETCH(bool, timesOut);
    FakeService service;
    service.setReply("/function/yjwycapi", reply);
    service.setReply("/warm", FakeReply::json("{}"));
    ServiceSession session(service.settings());
    // The timed request goes out on a kept-alive connection, so the clock below measures
    // the wait for data alone, not a handshake.
    QCOMPARE(session.postEmpty("/warm").status, 200L);
    QElapsedTimer clock;
    clock.start();
    // Room to connect: a handshake on a loaded machine must not pass for the read limit.
    if (!timesOut) {
        // Each pause is well inside the limit even when the service's thread runs late.
        ServiceReply got;
        VERIFY_NO_THROW(got = session.postForm("/function/yjwycapi", {{"a", "b"}}, {kMustHappen, 2s}));
        QVERIFY(jsonKeyEquals(readJsonObject(got), "code", 200));
        QVERIFY(clock.elapsed() >= 2500);
        return;
    }
    // Not a whole number of the loop's one-second polls, so that a limit rounded up to
    // the next poll shows.
    const auto limit = 250ms;
    bool readTimeout = false;
    expectConnectionError(
        [&] {
            session.postForm("/function/yjwycapi", {{"a", "b"}}, {kMustHappen, limit});
        },
        &readTimeout);
    const qint64 took = clock.elapsed();
    QVERIFY(readTimeout);
    QVERIFY2(took >= limit.count() - 10 && took < RequestLimits{}.read.count(),
             QByteArray::number(took).constData());
    // On time, with room for a loaded machine: a second late would be 1000 ms or more.
    if (!sanitizedBuild())
        QVERIFY2(took < limit.count() + 600, QByteArray::number(took).constData());
}

void TestServiceSession::connectTimeoutIsAConnectionFailure() {
    SilentTlsPort silent;
    ServiceSettings settings;
    settings.baseUrl = silent.baseUrl();
    ServiceSession session(settings);
    QElapsedTimer clock;
    clock.start();
    bool readTimeout = true;
    const ConnectionError e = expectConnectionError(
        [&] {
            session.postForm("/login", {{"a", "b"}}, {1s, kMustHappen});
        },
        &readTimeout);
    const qint64 took = clock.elapsed();
    QVERIFY2(!readTimeout, e.what());
    // The upper bound only shows the 1 s limit was used, not the default.
    QVERIFY2(took >= 950 && took < RequestLimits{}.connect.count(), QByteArray::number(took).constData());
}

void TestServiceSession::aStalledReconnectIsAConnectionFailure() {
    // The kept-alive connection is dropped once the service has read the second request;
    // libcurl sends that request again on a new connection, whose handshake never ends.
    FakeService service;
    service.setReply("/first", FakeReply::json("{}"));
    service.setReply("/function/yjwycapi", FakeReply::drop());
    FirstConnectionRelay relay(service.port());
    ServiceSettings settings = service.settings();
    settings.baseUrl = relay.baseUrl();
    ServiceSession session(settings);
    QCOMPARE(session.postEmpty("/first").status, 200L);
    bool readTimeout = true;
    const ConnectionError e = expectConnectionError(
        [&] {
            session.postForm("/function/yjwycapi", {{"a", "b"}}, {1s, kMustHappen});
        },
        &readTimeout);
    QVERIFY2(!readTimeout, e.what());
    QCOMPARE(service.requestsTo("/function/yjwycapi").size(), 1);
}

void TestServiceSession::brokenConnections_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("nothing listens on the port") << 0;
    QTest::newRow("server closes without a reply") << 1;
    QTest::newRow("server closes in the middle of the body") << 2;
}

void TestServiceSession::brokenConnections() {
    QFETCH(int, kind);
    FakeService service;
    ClosedPort closed;
    ServiceSettings settings = service.settings();
    if (kind == 0) {
        settings.baseUrl = closed.baseUrl();
    } else if (kind == 1) {
        service.setReply("/x", FakeReply::drop());
    } else {
        FakeReply reply = FakeReply::json(QByteArray(100000, ' ') + "{}");
        reply.dropAfterBodyBytes = 50000;
        service.setReply("/x", reply);
    }
    ServiceSession session(settings);
    bool readTimeout = false;
    const ConnectionError e = expectConnectionError([&] { session.postEmpty("/x"); }, &readTimeout);
    QVERIFY(!readTimeout);
    QVERIFY2(QByteArray(e.what()).startsWith("POST https://127.0.0.1:"), e.what());
}

void TestServiceSession::sequentialRequestsReuseOneConnection() {
    FakeService service;
    service.setReply("/function/ycdjcapi", FakeReply::json(R"({"code": 200})"));
    ServiceSession session(service.settings());
    for (int i = 0; i < 100; ++i)
        QCOMPARE(session.postForm("/function/ycdjcapi", {{"data", "x"}, {"id", QString::number(i)}}).status,
                 200L);
    QCOMPARE(service.requestCount(), 100);
    QVERIFY2(service.totalConnections() <= 2, QByteArray::number(service.totalConnections()).constData());
}

void TestServiceSession::replySizeLimit_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("tooLarge");
    QTest::newRow("2 MB arrives whole") << qint64(2 * 1024 * 1024) << false;
    QTest::newRow("exactly the limit arrives whole") << kMaxReplyBytes << false;
    QTest::newRow("one byte over the limit fails") << kMaxReplyBytes + 1 << true;
    QTest::newRow("64 MB fails") << qint64(64 * 1024 * 1024) << true;
}

void TestServiceSession::replySizeLimit() {
    QFETCH(qint64, size);
    QFETCH(bool, tooLarge);
    FakeService service;
    const QByteArray body = "{\"pad\": \"" + QByteArray(int(size - 11), 'x') + "\"}";
    QCOMPARE(qint64(body.size()), size);
    service.setReply("/big", FakeReply::json(body));
    ServiceSession session(service.settings());
    if (tooLarge) {
        QVERIFY_EXCEPTION_THROWN(session.postEmpty("/big"), ReplyTooLargeError);
    } else {
        const ServiceReply reply = session.postEmpty("/big");
        QCOMPARE(reply.body.size(), body.size());
        QVERIFY(reply.body == body);
    }
}

QTEST_GUILESS_MAIN(TestServiceSession)
#include "tst_service_session.moc"
