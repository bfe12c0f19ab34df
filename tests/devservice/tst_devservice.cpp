// The stand-in service in-process on a free port, spoken to through the client's own
// ServiceSession and PlainClient, plus raw requests the client would never send.
#include "dev_server.h"
#include "form_body.h"
#include "json_text.h"
#include "mapping_literal.h"
#include "service_session.h"
#include "settings.h"
#include "text_engine.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <sstream>

namespace {

const QString kDemoPhone = QStringLiteral("13800000000");

QString text(const ResultMap &map, const char *key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

int code(const ResultMap &map) {
    const auto it = map.find("code");
    return it != map.end() && it->is_number() ? it->get<int>() : -1;
}

QString literal(const QString &aitd, const QString &content) {
    nlohmann::ordered_json map = {
        {"title", ""}, {"aitd", aitd.toStdString()}, {"content", content.toStdString()}};
    return writeMappingLiteral(map);
}

FormFields conversionFields(const QString &dictData, const QString &layout = QStringLiteral("False"),
                            const QString &images = QStringLiteral("False"),
                            const QString &tags = QStringLiteral("False")) {
    return {{QStringLiteral("dict_data"), dictData},
            {QStringLiteral("option_data2"), layout},
            {QStringLiteral("option_data5"), images},
            {QStringLiteral("option_data6"), tags},
            {QStringLiteral("type_msg"), QStringLiteral("PC客户端单篇模式")}};
}

} // namespace

class TestDevService : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_state;
    std::unique_ptr<DevServer> m_server;
    std::atomic<std::int64_t> m_now{1798000000};
    QString m_demoPassword;

    ServiceSettings settings() const {
        return {QString::fromStdString(m_server->baseUrl()),
                QString::fromStdString(m_server->certificateFile())};
    }

    std::shared_ptr<ServiceSession> loggedIn(const QString &name, const QString &password) {
        auto session = std::make_shared<ServiceSession>(settings());
        const ResultMap r = readJsonObject(
            session->postForm(QStringLiteral("/login"),
                              {{QStringLiteral("username"), name}, {QStringLiteral("password"), password}}));
        return r.value("validation", false) == true ? session : nullptr;
    }

    // Requests the client cannot make: any content type and body, straight through POCO.
    std::pair<int, ResultMap> rawPost(const std::string &path, const std::string &contentType,
                                      const std::string &body, const std::string &cookie = std::string()) {
        Poco::Net::Context::Ptr context =
            new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", "", m_server->certificateFile(),
                                   Poco::Net::Context::VERIFY_RELAXED);
        Poco::Net::HTTPSClientSession client("127.0.0.1", static_cast<Poco::UInt16>(m_server->port()),
                                             context);
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, path,
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        if (!contentType.empty())
            request.setContentType(contentType);
        request.setContentLength(static_cast<std::streamsize>(body.size()));
        if (!cookie.empty())
            request.set("Cookie", cookie);
        client.sendRequest(request) << body;
        Poco::Net::HTTPResponse response;
        std::istream &in = client.receiveResponse(response);
        std::stringstream all;
        all << in.rdbuf();
        return {response.getStatus(), ResultMap::parse(all.str())};
    }

    QString sendSms(const QString &phone) {
        PlainClient plain(settings());
        const ResultMap r = readJsonObject(
            plain.postForm(QStringLiteral("/guiapi/gui_sms"), {{QStringLiteral("phone"), phone}}));
        return code(r) == 200 ? text(r, "smscode") : QString();
    }

    ResultMap registerAccount(const QString &name, const QString &password, const QString &phone) {
        PlainClient plain(settings());
        return readJsonObject(
            plain.postForm(QStringLiteral("/guiapi/gui_register"), {{QStringLiteral("username"), name},
                                                                    {QStringLiteral("password"), password},
                                                                    {QStringLiteral("phone"), phone}}));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_state.isValid());
        ServiceOptions options;
        options.port = 0;
        options.stateDir = m_state.path().toStdString();
        options.passwordIterations = 2000; // the hash is the same code; tests need not wait for it
        options.guestDailyQuota = 2;
        options.quiet = true;
        m_server = std::make_unique<DevServer>(options);
        m_server->logic().setClock([this] { return m_now.load(); });
        m_server->start();
        QVERIFY(m_server->port() > 0);
        QVERIFY(m_server->certificateCreated());
        QVERIFY(m_server->demoAccount().created);
        m_demoPassword = QString::fromStdString(m_server->demoAccount().password);
        QVERIFY(QFile::exists(QString::fromStdString(m_server->certificateFile())));
        QCOMPARE(QFile(QString::fromStdString(m_server->keyFile())).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    void cleanupTestCase() { m_server.reset(); }

    void loginAcceptsNameOrPhoneAndSetsHttpOnlyCookie() {
        auto session = std::make_shared<ServiceSession>(settings());
        const ServiceReply reply =
            session->postForm(QStringLiteral("/login"), {{QStringLiteral("username"), QStringLiteral("demo")},
                                                         {QStringLiteral("password"), m_demoPassword}});
        QCOMPARE(readJsonObject(reply).value("validation", false), true);
        QVERIFY(loggedIn(kDemoPhone, m_demoPassword));

        const ResultMap summary = readJsonObject(session->postEmpty(QStringLiteral("/guiapi/uselist")));
        QCOMPARE(text(summary, "username"), QStringLiteral("demo"));
        for (const char *key : {"uservip", "userstate", "userjf", "tongzhi"})
            QVERIFY2(!text(summary, key).isEmpty(), key);
        // The window drops the last six characters of usertime: " HH:MM" goes, the date stays.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}$"))
                    .match(text(summary, "usertime"))
                    .hasMatch());
        QVERIFY(summary.at("userlist").is_array());

        // The cookie itself, as it goes over the wire.
        const auto [status, body] = rawPost("/login", "application/x-www-form-urlencoded",
                                            "username=demo&password=" + m_demoPassword.toStdString());
        QCOMPARE(status, 200);
        QCOMPARE(body.at("validation"), true);
    }

    void loginRefusesWrongPasswordAndUnknownUser_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::newRow("wrong password") << "demo"
                                        << "wrong-password";
        QTest::newRow("unknown user") << "nobody"
                                      << "whatever1";
        QTest::newRow("empty fields") << ""
                                      << "";
    }
    void loginRefusesWrongPasswordAndUnknownUser() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        auto session = std::make_shared<ServiceSession>(settings());
        const ResultMap r = readJsonObject(
            session->postForm(QStringLiteral("/login"),
                              {{QStringLiteral("username"), name}, {QStringLiteral("password"), password}}));
        QCOMPARE(r.at("validation"), false);
        QVERIFY(!text(r, "msg").isEmpty());
        // And no session was handed out.
        QCOMPARE(code(readJsonObject(session->postEmpty(QStringLiteral("/guiapi/uselist")))), 401);
    }

    void sessionOnlyEndpointsRefuseWithoutCookie_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("empty");
        QTest::newRow("account data") << "/guiapi/uselist" << true;
        QTest::newRow("feedback") << "/guiapi/liuyan" << false;
        QTest::newRow("piece detection") << "/function/ycdjcapi" << false;
        QTest::newRow("end of detection") << "/function/ycdjckc" << true;
    }
    void sessionOnlyEndpointsRefuseWithoutCookie() {
        QFETCH(QString, path);
        QFETCH(bool, empty);
        PlainClient plain(settings());
        const FormFields fields = path.endsWith(QStringLiteral("liuyan"))
                                      ? FormFields{{QStringLiteral("liuyan"), QStringLiteral("你好")}}
                                      : FormFields{{QStringLiteral("data"), QStringLiteral("abc")},
                                                   {QStringLiteral("id"), QStringLiteral("0")}};
        const ServiceReply reply = empty ? plain.postEmpty(path) : plain.postForm(path, fields);
        QCOMPARE(reply.status, 401L);
        const ResultMap r = readJsonObject(reply);
        QCOMPARE(code(r), 401);
        QVERIFY(text(r, "msg").contains(QStringLiteral("登录")));

        // A made-up cookie is no better than none.
        const auto [status, body] =
            rawPost(path.toStdString(), "", "", std::string(kSessionCookie) + "=" + std::string(64, 'a'));
        QCOMPARE(status, 401);
        QCOMPARE(code(body), 401);
    }

    void unparsableRequestsGetAChineseRefusal_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        const QByteArray form = "application/x-www-form-urlencoded";
        const QByteArray options = "&option_data2=False&option_data5=False&option_data6=False&type_msg=x";
        QTest::newRow("dict_data that is code, not a literal")
            << QByteArray("/function/yjwycapi") << form
            << "dict_data=" + QUrl::toPercentEncoding("__import__('os').system('touch pwned')") + options;
        QTest::newRow("dict_data cut short")
            << QByteArray("/function/yjwycapi") << form
            << "dict_data=" + QUrl::toPercentEncoding("{'title': '', 'aitd': 'Ai1', 'content': 'ab") +
                   options;
        QTest::newRow("dict_data without content")
            << QByteArray("/function/yjwycapi") << form
            << "dict_data=" + QUrl::toPercentEncoding("{'title': '', 'aitd': 'Ai1'}") + options;
        QTest::newRow("channel that does not exist")
            << QByteArray("/function/yjwycapi") << form
            << "dict_data=" + QUrl::toPercentEncoding("{'title': '', 'aitd': 'Ai9', 'content': 'ab'}") +
                   options;
        QTest::newRow("a field missing")
            << QByteArray("/function/yjwycapi") << form
            << "dict_data=" + QUrl::toPercentEncoding(literal("Ai1", "ab").toUtf8());
        QTest::newRow("bad percent escape")
            << QByteArray("/guiapi/gui_sms") << form << QByteArray("phone=%G1");
        QTest::newRow("percent escape cut off")
            << QByteArray("/guiapi/gui_sms") << form << QByteArray("phone=1%3");
        QTest::newRow("invalid UTF-8") << QByteArray("/guiapi/gui_sms") << form << QByteArray("phone=%FF%FE");
        QTest::newRow("repeated field")
            << QByteArray("/guiapi/gui_sms") << form << QByteArray("phone=13900000001&phone=13900000002");
        QTest::newRow("not form-encoded") << QByteArray("/guiapi/gui_sms") << QByteArray("application/json")
                                          << QByteArray(R"({"phone":"13900000001"})");
        QTest::newRow("login without a password")
            << QByteArray("/login") << form << QByteArray("username=demo");
    }
    void unparsableRequestsGetAChineseRefusal() {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        const auto [status, reply] =
            rawPost(path.toStdString(), contentType.toStdString(), body.toStdString());
        QCOMPARE(status, 400);
        const QString msg = text(reply, "msg");
        QVERIFY2(msg.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]"))), qPrintable(msg));
        if (path == "/login")
            QCOMPARE(reply.at("validation"), false);
        else
            QCOMPARE(code(reply), 400);
        QVERIFY(!QFile::exists(QStringLiteral("pwned")));
    }

    void sqlLookingNamesAreStoredAsPlainText() {
        const QString name = QStringLiteral("x');DROP_TABLE--");
        const QString phone = QStringLiteral("13900000010");
        QVERIFY(!sendSms(phone).isEmpty());
        const ResultMap r = registerAccount(name, QStringLiteral("abc123"), phone);
        QVERIFY2(code(r) == 200, qPrintable(text(r, "msg")));
        const auto stored = m_server->logic().store().findByName(name.toStdString());
        QVERIFY(stored);
        QCOMPARE(QString::fromStdString(stored->username), name);
        QVERIFY(loggedIn(name, QStringLiteral("abc123")));
        QVERIFY(loggedIn(QStringLiteral("demo"), m_demoPassword)); // the table is still there
        // A quote in a login name is just a wrong name, not a way in.
        QVERIFY(!loggedIn(QStringLiteral("demo' OR '1'='1"), QStringLiteral("' OR '1'='1")));
    }

    void smsCodesAreRateLimitedAndRegistrationNeedsAFreshOne() {
        const QString phone = QStringLiteral("13900000020");
        // Registration of a phone nobody sent a code to.
        QCOMPARE(code(registerAccount(QStringLiteral("nosms"), QStringLiteral("abc123"), phone)), 400);

        const QString first = sendSms(phone);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}$")).match(first).hasMatch());
        QVERIFY(sendSms(phone).isEmpty());                          // a second within 60 s is refused
        QVERIFY(!sendSms(QStringLiteral("13900000021")).isEmpty()); // per phone, not for everyone
        m_now += 59;
        QVERIFY(sendSms(phone).isEmpty());
        m_now += 2;
        QVERIFY(!sendSms(phone).isEmpty());

        m_now += 5 * 60 + 1; // the code has run out
        QCOMPARE(code(registerAccount(QStringLiteral("late"), QStringLiteral("abc123"), phone)), 400);
        QVERIFY(!sendSms(phone).isEmpty());
        m_now += 4 * 60;
        QCOMPARE(code(registerAccount(QStringLiteral("intime"), QStringLiteral("abc123"), phone)), 200);
        QCOMPARE(code(registerAccount(QStringLiteral("again"), QStringLiteral("abc123"), phone)), 400);

        const QString log = QDir(m_state.path()).filePath(QStringLiteral("sms.log"));
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(file.readAll()).contains(first));
    }

    void registrationChecksItsFields_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::newRow("name with a blank") << "two words"
                                           << "abc123";
        QTest::newRow("name longer than 20") << QString(21, QLatin1Char('n')) << "abc123";
        QTest::newRow("password too short") << "shortpw"
                                            << "abc12";
        QTest::newRow("password longer than 15") << "longpw" << "abc123def456ghi7";
        QTest::newRow("password with a letter beyond ASCII") << "widepw"
                                                             << "abc123é";
        QTest::newRow("password with a character the form refuses") << "badpw"
                                                                    << "abc 123";
        QTest::newRow("name taken") << "demo"
                                    << "abc123";
    }
    void registrationChecksItsFields() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        static int next = 30;
        const QString phone = QStringLiteral("139000000%1").arg(next++);
        QVERIFY(!sendSms(phone).isEmpty());
        const ResultMap r = registerAccount(name, password, phone);
        QCOMPARE(code(r), 400);
        QVERIFY(!text(r, "msg").isEmpty());
        QVERIFY(!m_server->logic().store().findByPhone(phone.toStdString()));
    }

    void conversionRewritesVisiblyAndHonoursTheOptions() {
        auto session = loggedIn(QStringLiteral("demo"), m_demoPassword);
        QVERIFY(session);
        const QString article =
            QStringLiteral("今天天气非常好，我们开始准备出发。<img src=\"a.png\"><b>重要</b>通知");
        auto convert = [&](const QString &aitd, const char *layout, const char *images, const char *tags) {
            const ResultMap r = readJsonObject(
                session->postForm(QStringLiteral("/function/yjwycapi"),
                                  conversionFields(literal(aitd, article), QString::fromLatin1(layout),
                                                   QString::fromLatin1(images), QString::fromLatin1(tags))));
            [&] { QCOMPARE(code(r), 200); }();
            return r;
        };
        const ResultMap plain = convert(QStringLiteral("Ai1"), "False", "False", "False");
        QCOMPARE(QString::fromStdString(plain.at("data").at("y_content").get<std::string>()), article);
        const QString rewritten = QString::fromStdString(plain.at("data").at("n_content").get<std::string>());
        QVERIFY(rewritten != article);
        QVERIFY(rewritten.contains(QStringLiteral("十分")));
        QVERIFY(rewritten.contains(QStringLiteral("<b>")));
        QVERIFY(!rewritten.contains(QStringLiteral("<img")));

        auto rewrite = [&](const char *aitd, const char *layout, const char *images, const char *tags) {
            return QString::fromStdString(convert(QString::fromLatin1(aitd), layout, images, tags)
                                              .at("data")
                                              .at("n_content")
                                              .get<std::string>());
        };
        QCOMPARE(rewrite("Ai1", "False", "False", "False"), rewritten); // deterministic
        QVERIFY(rewrite("Ai1", "False", "true", "False").contains(QStringLiteral("<img src=\"a.png\">")));
        QVERIFY(!rewrite("Ai1", "False", "False", "true").contains(QStringLiteral("<b>")));
        QVERIFY(rewrite("Ai1", "true", "False", "False").startsWith(QStringLiteral("\u3000\u3000")));
        QVERIFY(rewrite("Ai2", "False", "False", "False").startsWith(QStringLiteral("我们")));
    }

    void conversionRefusesEmptyOverlongAndExhaustedQuota() {
        auto session = loggedIn(QStringLiteral("demo"), m_demoPassword);
        QVERIFY(session);
        auto post = [&](ServiceClient &client, const QString &content) {
            return code(readJsonObject(client.postForm(QStringLiteral("/function/yjwycapi"),
                                                       conversionFields(literal("Ai1", content)))));
        };
        QCOMPARE(post(*session, QString()), 405);
        QCOMPARE(post(*session, QStringLiteral(" \n\u3000")), 405);
        QCOMPARE(post(*session, QString(5000, QChar(0x5b57))), 200);
        QCOMPARE(post(*session, QString(5001, QChar(0x5b57))), 405);
        // Code points, not UTF-16 units: 5000 characters outside the BMP are allowed.
        QString astral;
        for (int i = 0; i < 5000; ++i)
            astral += QString::fromUcs4(U"\U0001F600", 1);
        QCOMPARE(post(*session, astral), 200);

        PlainClient guest(settings()); // quota of 2 per day in this test
        QCOMPARE(post(guest, QStringLiteral("游客第一篇")), 200);
        QCOMPARE(post(guest, QStringLiteral("游客第二篇")), 200);
        QCOMPARE(post(guest, QStringLiteral("游客第三篇")), 406);
        QCOMPARE(post(*session, QStringLiteral("会员不受游客次数限制")), 200);
        m_now += 24 * 3600;
        QCOMPARE(post(guest, QStringLiteral("第二天又可以了")), 200);

        // An account that is not a member spends a point per conversion.
        const QString phone = QStringLiteral("13900000040");
        QVERIFY(!sendSms(phone).isEmpty());
        QCOMPARE(code(registerAccount(QStringLiteral("pointsuser"), QStringLiteral("abc123"), phone)), 200);
        auto user = loggedIn(QStringLiteral("pointsuser"), QStringLiteral("abc123"));
        QVERIFY(user);
        const int points =
            text(readJsonObject(user->postEmpty(QStringLiteral("/guiapi/uselist"))), "userjf").toInt();
        QVERIFY(points > 0);
        for (int i = 0; i < points; ++i)
            QCOMPARE(post(*user, QStringLiteral("积分转换")), 200);
        QCOMPARE(post(*user, QStringLiteral("积分用完")), 406);
        const ResultMap summary = readJsonObject(user->postEmpty(QStringLiteral("/guiapi/uselist")));
        QCOMPARE(text(summary, "userjf"), QStringLiteral("0"));
        QCOMPARE(int(summary.at("userlist").size()), std::min(points, 20));
    }

    void detectionRatesPiecesAndRecordsTheRun() {
        auto session = loggedIn(QStringLiteral("demo"), m_demoPassword);
        QVERIFY(session);
        auto rate = [&](const QString &piece, int id) {
            return readJsonObject(session->postForm(
                QStringLiteral("/function/ycdjcapi"),
                {{QStringLiteral("data"), piece}, {QStringLiteral("id"), QString::number(id)}}));
        };
        const ResultMap common = rate(QStringLiteral("今天天气很好，我们一起去公园散步"), 0);
        QCOMPARE(code(common), 200);
        QCOMPARE(common.at("id").get<int>(), 0);
        QCOMPARE(text(common, "keyword"), QStringLiteral("今天天气很好，我们一起去公园散步"));
        const ResultMap rare = rate(QStringLiteral("麒麟踏雪寻梅鹤舞"), 7);
        QCOMPARE(rare.at("id").get<int>(), 7);
        QVERIFY(common.at("ycl").get<double>() < rare.at("ycl").get<double>());
        QCOMPARE(rate(QString(), 8).at("ycl").get<double>(), 100.0);
        QCOMPARE(code(rate(QStringLiteral("x"), -1)), 400);

        QCOMPARE(code(readJsonObject(session->postEmpty(QStringLiteral("/function/ycdjckc")))), 200);
        const ResultMap summary = readJsonObject(session->postEmpty(QStringLiteral("/guiapi/uselist")));
        QCOMPARE(text(summary.at("userlist").at(0), "event"), QStringLiteral("原创检测（3段）"));
    }

    // A rewrite of a weak text rates 25 points higher per generation and at least 25 above its
    // source, everything else as the corpus rates it, so a client's rewrite-and-check loop has
    // something to climb.
    void aRewriteOfAWeakTextRatesHigher() {
        auto session = loggedIn(QStringLiteral("demo"), m_demoPassword);
        QVERIFY(session);
        auto rate = [&](const QString &piece) {
            return readJsonObject(session->postForm(
                                      QStringLiteral("/function/ycdjcapi"),
                                      {{QStringLiteral("data"), piece}, {QStringLiteral("id"), QStringLiteral("0")}}))
                .at("ycl")
                .get<double>();
        };
        auto rewrite = [&](const QString &content) {
            const ResultMap r = readJsonObject(
                session->postForm(QStringLiteral("/function/yjwycapi"), conversionFields(literal("Ai1", content))));
            return QString::fromStdString(r.at("data").at("n_content").get<std::string>());
        };
        auto corpus = [](const QString &text) { return originalityPercent(text.toStdString()); };
        auto plus = [](double base, double points) { return std::min(100.0, std::round((base + points) * 10) / 10); };

        const QString weak = QStringLiteral("学习是一件非常重要的事情，我们应该努力学习，不断提高自己的能力");
        QCOMPARE(rate(weak), corpus(weak));

        const QString first = rewrite(weak);
        QVERIFY(first != weak);
        QVERIFY2(plus(corpus(first), 25) < 70, "the fixture must stay weak after one rewrite");
        QCOMPARE(rate(first), plus(corpus(first), 25));
        const QString part = first.mid(3, 8); // a piece cut from the rewrite gains as well
        QCOMPARE(rate(part), plus(corpus(part), 25));
        QCOMPARE(rate(weak), corpus(weak)); // the source keeps its rating

        // The swap runs backwards too, so the second rewrite reads as the weak source again:
        // its corpus rating is lower than the first's, and the floor is what keeps it rising.
        const double firstRating = rate(first);
        const QString second = rewrite(first);
        QCOMPARE(second, weak);
        QVERIFY2(plus(corpus(second), 50) < plus(firstRating, 25), "the fixture must show the floor");
        QCOMPARE(rate(second), plus(firstRating, 25));
        QCOMPARE(rate(second.mid(2, 6)), std::max(plus(corpus(second.mid(2, 6)), 50), plus(firstRating, 25)));

        const QString strong = QStringLiteral("麒麟踏雪寻梅鹤舞");
        QVERIFY(corpus(strong) >= 70);
        QCOMPARE(rate(rewrite(strong)), corpus(rewrite(strong))); // leaves nothing behind
    }

    void feedbackIsBoundedAndStored() {
        auto session = loggedIn(QStringLiteral("demo"), m_demoPassword);
        QVERIFY(session);
        const std::int64_t demoId = m_server->logic().store().findByName("demo")->id;
        const int before = m_server->logic().store().feedbackCount(demoId);
        auto send = [&](const QString &message) {
            return code(readJsonObject(
                session->postForm(QStringLiteral("/guiapi/liuyan"), {{QStringLiteral("liuyan"), message}})));
        };
        QCOMPARE(send(QString(50, QChar(0x597d))), 200);
        QCOMPARE(send(QString(51, QChar(0x597d))), 400);
        QCOMPARE(send(QStringLiteral("  ")), 400);
        QCOMPARE(m_server->logic().store().feedbackCount(demoId), before + 1);
    }

    void versionAndPagesAnswer() {
        PlainClient plain(settings());
        const ResultMap v = readJsonObject(plain.get(QStringLiteral("/guiapi/gui_update")));
        QCOMPARE(v.at("banben").get<double>(), 4.02);
        QCOMPARE(v.at("state"), false);
        QVERIFY(!text(v, "info").isEmpty());
        QCOMPARE(plain.get(QStringLiteral("/forgetpwd")).status, 200L);
        QCOMPARE(plain.get(QStringLiteral("/nothing/here")).status, 404L);
        QCOMPARE(plain.postEmpty(QStringLiteral("/guiapi/gui_update")).status, 405L);
    }

    void faultSwitchesMisbehaveOnlyWhereSet() {
        PlainClient plain(settings());
        const QString path = QStringLiteral("/guiapi/gui_update");
        Fault fault;
        fault.status500 = true;
        m_server->setFault(path.toStdString(), fault);
        QCOMPARE(plain.get(path).status, 500L);
        QCOMPARE(plain.get(QStringLiteral("/forgetpwd")).status, 200L);

        fault = Fault{};
        fault.nonJson = true;
        m_server->setFault(path.toStdString(), fault);
        const ServiceReply html = plain.get(path);
        QCOMPARE(html.status, 200L);
        QVERIFY_EXCEPTION_THROWN(readJsonObject(html), NotJsonError);

        fault = Fault{};
        fault.drop = true;
        m_server->setFault(path.toStdString(), fault);
        QVERIFY_EXCEPTION_THROWN(plain.get(path), ConnectionError);

        fault = Fault{};
        fault.delayMs = 1000;
        m_server->setFault(path.toStdString(), fault);
        const auto started = std::chrono::steady_clock::now();
        QCOMPARE(code(readJsonObject(plain.get(path))), -1); // the version reply has no code, only banben
        QVERIFY(std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(950));

        m_server->clearFaults();
        QCOMPARE(plain.get(path).status, 200L);
    }

    void replyJsonMatchesTheLibrary_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("Chinese with quotes and backslashes") << QByteArray("他说：\"你好\\世界\"");
        QTest::newRow("control characters") << QByteArray("a\nb\tc\x01d\x1f\r\b\f");
        QTest::newRow("outside the BMP and a BOM") << QByteArray("\xef\xbb\xbf\xf0\x9f\x98\x80x");
        QTest::newRow("empty") << QByteArray();
    }
    void replyJsonMatchesTheLibrary() {
        QFETCH(QByteArray, utf8);
        const nlohmann::ordered_json value = {{"code", 200},
                                              {"ycl", 12.5},
                                              {"state", false},
                                              {"list", {utf8.toStdString(), nullptr}},
                                              {"data", {{"n_content", utf8.toStdString()}}}};
        QCOMPARE(QByteArray::fromStdString(replyJsonText(value)), QByteArray::fromStdString(value.dump()));
    }

    void replyJsonReplacesInvalidUtf8() {
        const std::string text =
            replyJsonText(nlohmann::ordered_json(std::string("a\xff\xc3(b\xed\xa0\x80")));
        QCOMPARE(ResultMap::parse(text).get<std::string>(),
                 std::string("a\xef\xbf\xbd\xef\xbf\xbd(b\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"));
    }

    void faultTextsParse_data() {
        QTest::addColumn<QString>("faultText");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("delay") << "delay:5" << true << 5000;
        QTest::newRow("delay in tenths") << "delay:0.2" << true << 200;
        QTest::newRow("delay to the millisecond") << "delay:1.025" << true << 1025;
        QTest::newRow("several") << "delay:1,status500" << true << 1000;
        QTest::newRow("drop") << "drop" << true << 0;
        QTest::newRow("negative delay") << "delay:-1" << false << 0;
        QTest::newRow("finer than a millisecond") << "delay:0.0001" << false << 0;
        QTest::newRow("point without decimals") << "delay:1." << false << 0;
        QTest::newRow("decimals without seconds") << "delay:.5" << false << 0;
        QTest::newRow("unknown") << "explode" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
    }
    void faultTextsParse() {
        QFETCH(QString, faultText);
        QFETCH(bool, valid);
        QFETCH(int, delayMs);
        bool parsed = true;
        Fault fault;
        try {
            fault = parseFault(faultText.toStdString());
        } catch (const OptionError &) {
            parsed = false;
        }
        QCOMPARE(parsed, valid);
        QCOMPARE(fault.delayMs, delayMs);
    }
};

QTEST_GUILESS_MAIN(TestDevService)
#include "tst_devservice.moc"
