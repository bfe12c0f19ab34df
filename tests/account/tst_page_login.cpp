// Logging in through the real window against the fake service: every outcome, what
// the display shows, what goes on the wire, and the session a later login replaces.
#include "account_fixture.h"

#include "../gui/gui_test_main.h"

#include <QDesktopServices>

using namespace std::chrono_literals;
Q_DECLARE_METATYPE(FakeReply)
Q_DECLARE_METATYPE(LogRecord)

namespace {
// Distinctive enough that finding it anywhere means it was written there.
const QString kPassword = QStringLiteral("Zq8#密码-ne7r");

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls.append(url); }
};
} // namespace

class TestPageLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void successFillsTheAccountDisplay();
    void outcomes_data();
    void outcomes();
    void secondLoginReplacesTheSession();
    void unwritableUserinfoStopsTheLogin();
    void forgottenPasswordOpensTheServicePage();

private:
    std::unique_ptr<FakeService> service;
    std::unique_ptr<Myui> window;
};

void TestPageLogin::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
}

void TestPageLogin::init() {
    service->useAsService();
    service->clearRequests();
    service->setReply("/guiapi/gui_update",
                      FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
    acceptLogins(*service, "one", summaryOf("甲", 3));
    QFile::remove(errorLogPath());
    QFile::remove(QStringLiteral("userinfo.ini"));
    QDir(QStringLiteral("userinfo.ini")).removeRecursively();
    window = openAccountPage();
    QVERIFY(window);
    window->ui->checkBox->setChecked(false);
}

void TestPageLogin::cleanup() {
    QVERIFY(waitForWorkers());
    window.reset();
}

void TestPageLogin::successFillsTheAccountDisplay() {
    ResultMap summary = summaryOf("乙", 12);
    // Six characters come off the end, counted in code points.
    summary["usertime"] = "2027-01-31 23:5\U0001F600:59";
    acceptLogins(*service, "abc", summary);

    clickLogin(*window, QStringLiteral("用户 1"), kPassword);
    QVERIFY(window->loading_mask->isVisible());
    QVERIFY(!window->ui->pushButton_13->isEnabled());
    QVERIFY2(waitForRelease(*window, QStringLiteral("登陆成功")), qPrintable(toastText(*window)));
    QCOMPARE(toastStyle(*window), kSuccessStyle);

    QCOMPARE(window->ui->pushButton->text(), QStringLiteral("个人中心"));
    // The notice goes in unescaped: its markup takes effect.
    QVERIFY2(window->ui->label_4->text().contains(
                 QStringLiteral("<span style=\" font-size:12pt; color:#cd4543;\"><b>乙通知</b></span>")),
             qPrintable(window->ui->label_4->text()));
    QCOMPARE(window->ui->label_user->text(), QStringLiteral("乙"));
    QCOMPARE(window->ui->label_yhdj->text(), QStringLiteral("乙会员"));
    QCOMPARE(window->ui->label_sycs->text(), QStringLiteral("正常"));
    QCOMPARE(window->ui->label_yqm->text(), QStringLiteral("2027-01-31 23"));
    QCOMPARE(window->ui->label_jqm_2->text(), QStringLiteral("120"));
    QCOMPARE(window->tableWidget->rowCount(), 10);
    for (int row = 0; row < 10; ++row) {
        QCOMPARE(cellText(*window, row, 0), QStringLiteral("乙功能%1").arg(row));
        QCOMPARE(cellText(*window, row, 1), QStringLiteral("乙事件%1").arg(row));
        QCOMPARE(cellText(*window, row, 3), QStringLiteral("乙状态%1").arg(row));
    }
    QVERIFY(window->tableWidget->isVisible());
    QVERIFY(window->session);
    QDir().mkpath(QStringLiteral(MOXU_BINARY_DIR "/screens"));
    window->grab().save(QStringLiteral(MOXU_BINARY_DIR "/screens/account_logged_in.png"));

    const QList<RecordedRequest> logins = service->requestsTo(kLoginPath);
    QCOMPARE(logins.size(), 1);
    QCOMPARE(logins.first().body, QByteArray("username=") + QUrl::toPercentEncoding(QStringLiteral("用户")) +
                                      "+1&password=" + QUrl::toPercentEncoding(kPassword));
    const QList<RecordedRequest> summaries = service->requestsTo(kSummaryPath);
    QCOMPARE(summaries.size(), 1);
    QCOMPARE(summaries.first().body, QByteArray());
    QCOMPARE(summaries.first().header("Cookie"), QByteArray("sid=abc"));

    // The account button refreshes through the same session.
    QTest::mouseClick(window->ui->pushButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(service->requestsTo(kSummaryPath).size(), 2, kMustHappenMs);
    QCOMPARE(service->requestsTo(kSummaryPath).last().header("Cookie"), QByteArray("sid=abc"));
    QString why;
    QVERIFY2(logHoldsOne(LogRecord::None, &why), qPrintable(why));
}

void TestPageLogin::outcomes_data() {
    QTest::addColumn<FakeReply>("login");
    QTest::addColumn<FakeReply>("summary");
    QTest::addColumn<bool>("refused"); // nothing listens at the service's address
    QTest::addColumn<QString>("toast");
    QTest::addColumn<LogRecord>("log");
    const FakeReply good = jsonReply(summaryOf("丙", 2));
    const auto validation = [](const char *value) {
        return FakeReply::json(QByteArray(R"({"validation": )") + value + "}");
    };
    ResultMap noPoints = summaryOf("丁", 2);
    noPoints.erase("userjf");
    ResultMap recordWithoutType = summaryOf("丁", 2);
    recordWithoutType["userlist"][1].erase("type");

    QTest::newRow("validation true") << validation("true") << good << false << "登陆成功" << LogRecord::None;
    QTest::newRow("validation 1") << validation("1") << good << false << "登陆成功" << LogRecord::None;
    QTest::newRow("validation 1.0") << validation("1.0") << good << false << "登陆成功" << LogRecord::None;
    QTest::newRow("validation false")
        << validation("false") << good << false << "登陆失败，用户名或密码错误" << LogRecord::None;
    QTest::newRow("validation 0") << validation("0") << good << false << "登陆失败，用户名或密码错误"
                                  << LogRecord::None;
    QTest::newRow("validation null") << validation("null") << good << false << "登陆失败，用户名或密码错误"
                                     << LogRecord::None;
    QTest::newRow("validation as the text true")
        << validation("\"true\"") << good << false << "登陆失败，用户名或密码错误" << LogRecord::None;
    QTest::newRow("reply without validation") << FakeReply::json(R"({"msg": "ok"})") << good << false
                                              << "登陆失败，请稍后重试" << LogRecord::Handler;
    QTest::newRow("login reply that is not JSON")
        << FakeReply::text("<html>502</html>", "text/html", 502) << good << false << "登陆失败，请稍后重试"
        << LogRecord::Handler;
    QTest::newRow("connection refused")
        << validation("true") << good << true << "服务器连接失败" << LogRecord::None;
    QTest::newRow("login connection dropped")
        << FakeReply::drop() << good << false << "服务器连接失败" << LogRecord::None;
    QTest::newRow("summary connection dropped")
        << validation("true") << FakeReply::drop() << false << "服务器连接失败" << LogRecord::None;
    QTest::newRow("summary that is not JSON") << validation("true") << FakeReply::text("nope", "text/plain")
                                              << false << "登陆失败，请稍后重试" << LogRecord::Handler;
    QTest::newRow("summary without userjf")
        << validation("true") << jsonReply(noPoints) << false << "登陆失败，请稍后重试" << LogRecord::Handler;
    QTest::newRow("usage record without type") << validation("true") << jsonReply(recordWithoutType) << false
                                               << "登陆失败，请稍后重试" << LogRecord::Handler;
}

// Each outcome releases the window; only a complete success changes the account state,
// and the password is found in no file whatever happened.
void TestPageLogin::outcomes() {
    QFETCH(FakeReply, login);
    QFETCH(FakeReply, summary);
    QFETCH(bool, refused);
    QFETCH(QString, toast);
    QFETCH(LogRecord, log);
    ClosedPort closed;
    if (refused)
        overrideServiceSettings({closed.baseUrl(), service->caFile()});
    service->setReply(kLoginPath, login);
    service->setReply(kSummaryPath, summary);
    window->ui->checkBox->setChecked(true);

    clickLogin(*window, QStringLiteral("someone"), kPassword);
    QVERIFY2(waitForRelease(*window, toast), qPrintable(toastText(*window)));
    const bool succeeded = toast == QStringLiteral("登陆成功");
    QCOMPARE(toastStyle(*window), succeeded ? kSuccessStyle : kFailureStyle);
    QCOMPARE(bool(window->session), succeeded);
    QCOMPARE(window->tableWidget->isVisible(), succeeded);
    QCOMPARE(window->ui->label_user->text(), succeeded ? QStringLiteral("丙") : QStringLiteral("游客"));
    QCOMPARE(window->ui->lineEdit_14->text(), QStringLiteral("someone"));
    QCOMPARE(window->ui->lineEdit_15->text(), kPassword);
    QVERIFY(waitForWorkers());
    QCOMPARE(unclaimedSessionCount(), 0);
    QString why;
    QVERIFY2(logHoldsOne(log, &why), qPrintable(why));
    QCOMPARE(filesHolding(QDir::currentPath(), kPassword.toUtf8()), QStringList());
    QCOMPARE(filesHolding(QDir::currentPath(), QUrl::toPercentEncoding(kPassword)), QStringList());
}

void TestPageLogin::secondLoginReplacesTheSession() {
    // The summary answers by the cookie it is sent; a refresh of the first account is slow.
    std::atomic<bool> slow{false};
    service->setHandler(kSummaryPath, [&slow](const RecordedRequest &request) {
        if (request.header("Cookie") == "sid=one")
            return jsonReply(summaryOf("甲", 7)).withDelay(slow ? 1500ms : 0ms);
        return jsonReply(summaryOf("乙", 3));
    });
    clickLogin(*window, QStringLiteral("甲"), QStringLiteral("p1"));
    QVERIFY(waitForRelease(*window, QStringLiteral("登陆成功")));
    QCOMPARE(cellText(*window, 6, 0), QStringLiteral("甲功能6"));
    const std::shared_ptr<ServiceSession> first = window->session;

    slow = true;
    QTest::mouseClick(window->ui->pushButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(service->requestsTo(kSummaryPath).size(), 2, kMustHappenMs);
    service->setReply(kLoginPath, FakeReply::json(R"({"validation": true})").withCookie("sid=two; Path=/"));
    clickLogin(*window, QStringLiteral("乙"), QStringLiteral("p2"));
    QVERIFY(waitForRelease(*window, QStringLiteral("登陆成功")));
    QVERIFY(window->session && window->session != first);
    QVERIFY(waitForWorkers()); // the first account's refresh has answered by now

    QCOMPARE(window->ui->label_user->text(), QStringLiteral("乙"));
    for (int row = 0; row < 10; ++row)
        QCOMPARE(cellText(*window, row, 0), row < 3 ? QStringLiteral("乙功能%1").arg(row) : QString());
    const QList<RecordedRequest> summaries = service->requestsTo(kSummaryPath);
    QCOMPARE(summaries.size(), 3);
    QCOMPARE(summaries.at(1).header("Cookie"), QByteArray("sid=one"));
    QCOMPARE(summaries.at(2).header("Cookie"), QByteArray("sid=two"));
    QCOMPARE(service->requestsTo(kLoginPath).last().hasHeader("Cookie"), false);

    // Later conversions go out through the new session too.
    service->setReply(
        "/function/yjwycapi",
        FakeReply::json(R"({"code": 200, "msg": "好", "data": {"y_content": "a", "n_content": "b"}})"));
    window->danpian();
    window->ui->textEdit->setPlainText(QStringLiteral("一篇文章"));
    QTest::mouseClick(window->ui->pushButton_15, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(service->requestsTo("/function/yjwycapi").size(), 1, kMustHappenMs);
    QCOMPARE(service->requestsTo("/function/yjwycapi").first().header("Cookie"), QByteArray("sid=two"));
}

void TestPageLogin::unwritableUserinfoStopsTheLogin() {
    QVERIFY(QDir().mkdir(QStringLiteral("userinfo.ini")));
    window->ui->checkBox->setChecked(true);
    clickLogin(*window, QStringLiteral("someone"), kPassword);
    QVERIFY(waitForRelease(*window, QStringLiteral("登陆失败，无法保存登录信息")));
    QCOMPARE(service->requestsTo(kLoginPath).size(), 0);
    QCOMPARE(runningWorkerCount(), 0);
    QString why;
    QVERIFY2(logHoldsOne(LogRecord::Handler, &why), qPrintable(why));
    QVERIFY(!readErrorLog().contains(kPassword.toUtf8()));
}

void TestPageLogin::forgottenPasswordOpensTheServicePage() {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QLabel *link = window->ui->label_62;
    const QPoint onText(4, link->height() / 2);
    QTest::mousePress(link, Qt::LeftButton, {}, onText);
    QTest::mouseRelease(link, Qt::LeftButton, {}, onText);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl(service->baseUrl() + QStringLiteral("/forgetpwd"))});
}

MOXU_GUI_TEST_MAIN(TestPageLogin)
#include "tst_page_login.moc"
