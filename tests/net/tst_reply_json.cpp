#include "function/service_session.h"
#include "function/utf8.h"
#include "support/nested_json.h"

#include <QtTest>

// Reading a reply body as one JSON object, in the character set the reply declares.
class TestReplyJson : public QObject {
    Q_OBJECT
private slots:
    void readsObject_data();
    void readsObject();
    void rejects_data();
    void rejects();
    void leadingByteOrderMarkInsideAStringStays_data();
    void leadingByteOrderMarkInsideAStringStays();
    void theRefusalQuotesNoTextOfTheReply_data();
    void theRefusalQuotesNoTextOfTheReply();
};

static ServiceReply reply(const QByteArray &body, const QByteArray &contentType) {
    ServiceReply r;
    r.status = 200;
    r.body = body;
    r.contentType = contentType;
    return r;
}

void TestReplyJson::readsObject_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("msg");

    QTest::newRow("UTF-8 without a declared charset")
        << QByteArray("{\"code\": 200, \"msg\": \"转换成功\"}") << QByteArray("application/json")
        << QString("转换成功");
    QTest::newRow("no content type at all")
        << QByteArray("{\"msg\": \"好\"}") << QByteArray() << QString("好");
    QTest::newRow("quoted, upper-case UTF-8 charset")
        << QByteArray("{\"msg\": \"好\"}") << QByteArray("application/json; Charset=\"UTF-8\"")
        << QString("好");
    QTest::newRow("GBK declared and GBK bytes") << QByteArray("{\"msg\": \"\xD6\xD0\xCE\xC4\"}")
                                                << QByteArray("text/html; charset=gbk") << QString("中文");
    QTest::newRow("GB2312 read as its superset")
        << QByteArray("{\"msg\": \"\xD6\xD0\"}") << QByteArray("application/json;charset=GB2312")
        << QString("中");
    QTest::newRow("UTF-16LE declared") << QByteArray("{\0\"\0m\0s\0g\0\"\0:\0\"\0-N\"\0}\0", 22)
                                       << QByteArray("application/json; charset=utf-16le") << QString("中");
    QTest::newRow("Latin-1 declared")
        << QByteArray("{\"msg\": \"caf\xE9\"}") << QByteArray("application/json; charset=ISO-8859-1")
        << QString("café");
    QTest::newRow("maps 64 levels deep") << nestedReply(64) << QByteArray("application/json") << QString("m");
    QTest::newRow("lists 64 levels deep") << nestedReply(64, true) << QByteArray() << QString("m");
    QTest::newRow("brackets and escaped quotes in texts are no nesting")
        << QByteArray(R"({"s":"\"{[\\\"","t":")") + QByteArray(100, '{') + "\"," + nestedReply(64).mid(1)
        << QByteArray() << QString("m");
    QTest::newRow("other keys are carried along")
        << QByteArray("{\"x\": [1, 2.5, true, null], \"msg\": \"m\"}") << QByteArray("application/json")
        << QString("m");
}

void TestReplyJson::readsObject() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, msg);
    const ResultMap map = readJsonObject(reply(body, contentType));
    QVERIFY(map.is_object());
    QCOMPARE(jsonText(map["msg"]), msg);
}

void TestReplyJson::rejects_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");

    QTest::newRow("empty body") << QByteArray() << QByteArray("application/json");
    QTest::newRow("HTML error page") << QByteArray("<html><body>502 Bad Gateway</body></html>")
                                     << QByteArray("text/html");
    QTest::newRow("truncated object")
        << QByteArray("{\"code\": 200, \"msg\": \"转") << QByteArray("application/json");
    QTest::newRow("array") << QByteArray("[{\"code\": 200}]") << QByteArray("application/json");
    QTest::newRow("number") << QByteArray("200") << QByteArray("application/json");
    QTest::newRow("string") << QByteArray("\"ok\"") << QByteArray("application/json");
    QTest::newRow("null") << QByteArray("null") << QByteArray("application/json");
    QTest::newRow("trailing garbage after the object")
        << QByteArray("{} x") << QByteArray("application/json");
    QTest::newRow("invalid UTF-8 inside a string") << QByteArray("{\"msg\": \"\xFF\"}") << QByteArray();
    QTest::newRow("GBK declared, stray 0xFF")
        << QByteArray("{\"msg\": \"\xD6\xD0\xFF\"}") << QByteArray("text/html; charset=GBK");
    QTest::newRow("ASCII declared, UTF-8 bytes")
        << QByteArray("{\"msg\": \"好\"}") << QByteArray("application/json; charset=us-ascii");
    QTest::newRow("UTF-16 declared, ASCII bytes")
        << QByteArray("{}") << QByteArray("application/json; charset=utf-16le");
    QTest::newRow("maps 65 levels deep") << nestedReply(65) << QByteArray("application/json");
    QTest::newRow("lists 65 levels deep") << nestedReply(65, true) << QByteArray("application/json");
    QTest::newRow("nested past the limit in a declared charset")
        << nestedReply(65) << QByteArray("application/json; charset=GBK");
    QTest::newRow("a text ending in an escaped backslash, then 65 levels")
        << QByteArray(R"({"s":"\\","a":)") + nestedReply(64) + '}' << QByteArray();
    QTest::newRow("unknown charset") << QByteArray("{}")
                                     << QByteArray("application/json; charset=x-no-such-set");
}

void TestReplyJson::rejects() {
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QVERIFY_EXCEPTION_THROWN(readJsonObject(reply(body, contentType)), NotJsonError);
}

// The refusal's message goes to the log; what a broken reply carried (an SMS code,
// an article) must not.
void TestReplyJson::theRefusalQuotesNoTextOfTheReply_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("cut off inside a string") << QByteArray(R"({"code": 200, "smscode": "8093})");
    QTest::newRow("a bare word where a value belongs") << QByteArray(R"({"code": 200, "smscode": 8093x})");
}

void TestReplyJson::theRefusalQuotesNoTextOfTheReply() {
    QFETCH(QByteArray, body);
    try {
        readJsonObject(reply(body, "application/json"));
        QFAIL("a broken reply was read");
    } catch (const NotJsonError &e) {
        const std::string what = e.what();
        QVERIFY2(what.find("8093") == std::string::npos, what.c_str());
        // Where it broke stays, for whoever reads the log.
        QVERIFY2(what.find("column") != std::string::npos, what.c_str());
    }
}

void TestReplyJson::leadingByteOrderMarkInsideAStringStays_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("raw U+FEFF bytes") << QByteArray("{\"content\": \"\xEF\xBB\xBF"
                                                    "abc\"}");
    QTest::newRow("escaped \\ufeff") << QByteArray("{\"content\": \"\\ufeffabc\"}");
}

void TestReplyJson::leadingByteOrderMarkInsideAStringStays() {
    QFETCH(QByteArray, body);
    const QString content = jsonText(readJsonObject(reply(body, "application/json"))["content"]);
    QCOMPARE(content, QString(QChar(0xFEFF)) + "abc");
}

QTEST_GUILESS_MAIN(TestReplyJson)
#include "tst_reply_json.moc"
