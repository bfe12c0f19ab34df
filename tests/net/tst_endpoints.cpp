#include "function/endpoints.h"
#include "function/function_zh.h"
#include "support/fake_service.h"
#include "support/nested_json.h"

#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using Call = std::function<ServiceReply(ServiceClient &)>;
Q_DECLARE_METATYPE(Call)

namespace {
ResultMap requestMap(const char *aitd, const std::string &content) {
    ResultMap map = ResultMap::object();
    map["title"] = "";
    map["aitd"] = aitd;
    map["content"] = content;
    return map;
}
} // namespace

// What goes over the wire for each endpoint, checked against the bytes the fake service received.
class TestEndpoints : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void requestOnTheWire_data();
    void requestOnTheWire();
    void largeBodyGoesWithoutExpect();
    void accountDataNestedPastTheLimitIsNotJson();
    void baseUrlAsUsersWriteIt_data();
    void baseUrlAsUsersWriteIt();

private:
    std::unique_ptr<FakeService> service;
};

void TestEndpoints::initTestCase() {
    service = std::make_unique<FakeService>();
    for (const QString &path :
         {endpoints::kVersionPath, endpoints::kSmsPath, endpoints::kRegisterPath, endpoints::kLoginPath,
          endpoints::kAccountPath, endpoints::kFeedbackPath, endpoints::kConversionPath,
          endpoints::kDetectPiecePath, endpoints::kDetectEndPath})
        service->setReply(path, FakeReply::json(R"({"code": 200})"));
}

void TestEndpoints::requestOnTheWire_data() {
    using namespace endpoints;
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("version check is a GET without query or body")
        << Call([](ServiceClient &c) { return versionCheck(c); }) << QByteArray("GET")
        << QByteArray("/guiapi/gui_update") << QByteArray();
    QTest::newRow("SMS code sends the phone number")
        << Call([](ServiceClient &c) { return smsCode(c, "13800138000"); }) << QByteArray("POST")
        << QByteArray("/guiapi/gui_sms") << QByteArray("phone=13800138000");
    QTest::newRow("registration: Chinese, space, & = + % escaped, fields in order")
        << Call([](ServiceClient &c) { return registerAccount(c, "张 三&", "p=a+b%", "13800138000"); })
        << QByteArray("POST") << QByteArray("/guiapi/gui_register")
        << QByteArray("username=%E5%BC%A0+%E4%B8%89%26&password=p%3Da%2Bb%25&phone=13800138000");
    QTest::newRow("login: newline and emoji")
        << Call([](ServiceClient &c) { return login(c, "user\n名", "😀"); }) << QByteArray("POST")
        << QByteArray("/login") << QByteArray("username=user%0A%E5%90%8D&password=%F0%9F%98%80");
    QTest::newRow("login: empty values are still sent")
        << Call([](ServiceClient &c) { return login(c, "", ""); }) << QByteArray("POST")
        << QByteArray("/login") << QByteArray("username=&password=");
    QTest::newRow("account data is an empty POST")
        << Call([](ServiceClient &c) { return accountData(c); }) << QByteArray("POST")
        << QByteArray("/guiapi/uselist") << QByteArray();
    QTest::newRow("feedback with every character that needs escaping")
        << Call([](ServiceClient &c) { return feedback(c, "好 用&=+%\n"); }) << QByteArray("POST")
        << QByteArray("/guiapi/liuyan") << QByteArray("liuyan=%E5%A5%BD+%E7%94%A8%26%3D%2B%25%0A");
    QTest::newRow("single conversion of abc through Ai1, all options off")
        << Call([](ServiceClient &c) {
               return conversion(c, requestMap("Ai1", "abc"), kOptionOff, kOptionOff, kOptionOff,
                                 kSingleMode);
           })
        << QByteArray("POST") << QByteArray("/function/yjwycapi")
        << QByteArray(
               "dict_data=%7B%27title%27%3A+%27%27%2C+%27aitd%27%3A+%27Ai1%27%2C+%27content%27%3A+%27abc%27%"
               "7D&option_data2=False&option_data5=False&option_data6=False&type_msg=PC%E5%AE%A2%E6%88%B7%"
               "E7%AB%AF%E5%8D%95%E7%AF%87%E6%A8%A1%E5%BC%8F");
    QTest::newRow("batch conversion: options on, reserved characters inside the literal")
        << Call([](ServiceClient &c) {
               return conversion(c, requestMap("Ai3", "a b&c=d+e%"), kOptionOn, kOptionOff, kOptionOn,
                                 kBatchMode);
           })
        << QByteArray("POST") << QByteArray("/function/yjwycapi")
        << QByteArray(
               "dict_data=%7B%27title%27%3A+%27%27%2C+%27aitd%27%3A+%27Ai3%27%2C+%27content%27%3A+%27a+b%"
               "26c%3Dd%2Be%25%27%7D&option_data2=true&option_data5=False&option_data6=true&type_msg=PC%E5%"
               "AE%A2%E6%88%B7%E7%AB%AF%E6%89%B9%E9%87%8F%E6%A8%A1%E5%BC%8F");
    // UTF-8 cannot hold a lone surrogate; the literal escapes it, the other fields keep toUtf8's "?".
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00) +
                         QChar(0xD83D) + QStringLiteral("😀");
    QTest::newRow("lone surrogates in the article are escaped inside the literal")
        << Call([lone](ServiceClient &c) {
               return conversion(c, function_zh::requestMap("Ai1", lone), kOptionOff, kOptionOff, kOptionOff,
                                 lone);
           })
        << QByteArray("POST") << QByteArray("/function/yjwycapi")
        << QByteArray(
               "dict_data=%7B%27title%27%3A+%27%27%2C+%27aitd%27%3A+%27Ai1%27%2C+%27content%27%3A+%27a%"
               "5Cud800b%5Cudc00%5Cud83d%F0%9F%98%80%27%7D&option_data2=False&option_data5=False&"
               "option_data6=False&type_msg=a%3Fb%3F%3F%F0%9F%98%80");
    QTest::newRow("a lone surrogate in a piece goes as toUtf8 gives it")
        << Call([lone](ServiceClient &c) { return detectPiece(c, lone, 2); }) << QByteArray("POST")
        << QByteArray("/function/ycdjcapi") << QByteArray("data=a%3Fb%3F%3F%F0%9F%98%80&id=2");
    QTest::newRow("detection piece with its index")
        << Call([](ServiceClient &c) { return detectPiece(c, "abc", 0); }) << QByteArray("POST")
        << QByteArray("/function/ycdjcapi") << QByteArray("data=abc&id=0");
    QTest::newRow("detection of an empty piece still sends data")
        << Call([](ServiceClient &c) { return detectPiece(c, "", 1); }) << QByteArray("POST")
        << QByteArray("/function/ycdjcapi") << QByteArray("data=&id=1");
    QTest::newRow("end of a detection run is an empty POST")
        << Call([](ServiceClient &c) { return detectionEnd(c); }) << QByteArray("POST")
        << QByteArray("/function/ycdjckc") << QByteArray();
}

void TestEndpoints::requestOnTheWire() {
    QFETCH(Call, call);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);

    service->clearRequests();
    ServiceSession session(service->settings());
    const ServiceReply reply = call(session);
    QCOMPARE(reply.status, 200L);

    const QList<RecordedRequest> seen = service->requests();
    QCOMPARE(seen.size(), 1);
    const RecordedRequest &r = seen.first();
    QCOMPARE(r.method, method);
    QCOMPARE(r.path, path);
    QCOMPARE(r.body, body);
    QVERIFY(!r.hasHeader("Expect"));
    const bool form = method == "POST" && !body.isEmpty();
    if (form)
        QCOMPARE(r.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    else
        QVERIFY2(!r.hasHeader("Content-Type"), r.header("Content-Type").constData());
    if (method == "POST")
        QCOMPARE(r.header("Content-Length"), QByteArray::number(body.size()));
    // Nothing of our own beyond what libcurl adds by itself.
    for (const auto &h : r.headers) {
        const QByteArray name = h.first.toLower();
        QVERIFY2(name == "host" || name == "accept" || name == "content-length" || name == "content-type",
                 h.first.constData());
    }
}

void TestEndpoints::largeBodyGoesWithoutExpect() {
    // libcurl asks for 100-continue above 1 MiB unless told not to.
    service->clearRequests();
    PlainClient client(service->settings());
    const QString message(1500 * 1024, QLatin1Char('x'));
    QCOMPARE(endpoints::feedback(client, message).status, 200L);
    const RecordedRequest r = service->requests().value(0);
    QVERIFY(!r.hasHeader("Expect"));
    QCOMPARE(r.body.size(), 1500 * 1024 + 7);
}

void TestEndpoints::accountDataNestedPastTheLimitIsNotJson() {
    // The reply the login and the user centre read, off the wire.
    ServiceSession session(service->settings());
    service->setReply(endpoints::kAccountPath, FakeReply::json(nestedReply(64)));
    QCOMPARE(readJsonObject(endpoints::accountData(session))["msg"], ResultMap("m"));
    service->setReply(endpoints::kAccountPath, FakeReply::json(nestedReply(65)));
    QVERIFY_EXCEPTION_THROWN(readJsonObject(endpoints::accountData(session)), NotJsonError);
    service->setReply(endpoints::kAccountPath, FakeReply::json(R"({"code": 200})"));
}

void TestEndpoints::baseUrlAsUsersWriteIt_data() {
    QTest::addColumn<QString>("line"); // in settings.ini; %1 is the service's https origin
    QTest::newRow("the origin alone") << "base_url=%1";
    QTest::newRow("a slash at the end") << "base_url=%1/";
    QTest::newRow("two slashes at the end") << "base_url=%1//";
    QTest::newRow("three slashes at the end") << "base_url=%1///";
    QTest::newRow("blanks around it") << "base_url =  %1/  ";
    QTest::newRow("in quotes") << "base_url=\"%1//\"";
    QTest::newRow("the scheme in capitals") << "base_url=HTTPS%1/";
}

void TestEndpoints::baseUrlAsUsersWriteIt() {
    QFETCH(QString, line);
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("settings.ini"));
    QString origin = service->baseUrl();
    if (line.contains(QLatin1String("HTTPS%1")))
        origin.remove(0, int(strlen("https")));
    {
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(line.arg(origin).toUtf8() + "\nca_file=" + service->caFile().toUtf8() + "\n");
    }
    const ServiceSettings settings = loadServiceSettings(ini);
    QCOMPARE(settings.baseUrl.toLower(), service->baseUrl());
    service->clearRequests();
    PlainClient client(settings);
    QCOMPARE(endpoints::versionCheck(client).status, 200L);
    QCOMPARE(service->requests().value(0).path, QByteArray("/guiapi/gui_update"));
}

QTEST_GUILESS_MAIN(TestEndpoints)
#include "tst_endpoints.moc"
