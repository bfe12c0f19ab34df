// The user-centre refresh and feedback through the real window against the fake
// service: what is checked before sending, every reply, and that no failure leaves
// the window veiled.
#include "account_fixture.h"

#include "../gui/gui_test_main.h"

Q_DECLARE_METATYPE(FakeReply)
Q_DECLARE_METATYPE(LogRecord)

class TestPageFeedback : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void checksBeforeSending_data();
    void checksBeforeSending();
    void replies_data();
    void replies();
    void refreshWithoutLoginOnlyShowsThePage();
    void refreshRefillsTheAccountButNotTheNotice();
    void refreshWithoutAKeyChangesNothing();

private:
    std::unique_ptr<FakeService> service;
    std::unique_ptr<Myui> window;
    void logIn();
    bool waitForFeedbackOutcome(const QString &toast) {
        return waitForRelease(*window, toast, window->ui->pushButton_12);
    }
};

void TestPageFeedback::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
    service->useAsService();
    service->setReply("/guiapi/gui_update",
                      FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
}

void TestPageFeedback::init() {
    service->clearRequests();
    acceptLogins(*service, "fb", summaryOf("甲", 7));
    service->setReply(kFeedbackPath, FakeReply::json(R"({"code": 200, "msg": "ok"})"));
    QFile::remove(errorLogPath());
    window = openAccountPage();
    QVERIFY(window);
    window->ui->checkBox->setChecked(false);
}

void TestPageFeedback::cleanup() {
    QVERIFY(waitForWorkers());
    window.reset();
}

void TestPageFeedback::logIn() {
    clickLogin(*window, QStringLiteral("甲"), QStringLiteral("pw"));
    QVERIFY(waitForRelease(*window, QStringLiteral("登陆成功")));
    service->clearRequests();
}

void TestPageFeedback::checksBeforeSending_data() {
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("toast");
    const QString fifty = QString(49, QChar(u'字')) + QStringLiteral("\U0001F600"); // 51 UTF-16 units
    QTest::newRow("not logged in, empty field") << false << ""
                                                << "请登陆后留言";
    QTest::newRow("not logged in, a message") << false << "想要新功能"
                                              << "请登陆后留言";
    QTest::newRow("empty") << true << ""
                           << "请输入留言信息";
    QTest::newRow("blanks only are sent") << true << "   "
                                          << "留言成功";
    QTest::newRow("50 code points are sent") << true << fifty << "留言成功";
    QTest::newRow("51 code points are refused") << true << fifty + QStringLiteral("x") << "留言文字过长";
}

void TestPageFeedback::checksBeforeSending() {
    QFETCH(bool, loggedIn);
    QFETCH(QString, message);
    QFETCH(QString, toast);
    if (loggedIn)
        logIn();
    window->ui->lineEdit->setText(message);
    QTest::mouseClick(window->ui->pushButton_12, Qt::LeftButton);
    QVERIFY2(waitForFeedbackOutcome(toast), qPrintable(toastText(*window)));
    const bool sent = toast == QStringLiteral("留言成功");
    QCOMPARE(toastStyle(*window), sent ? kSuccessStyle : kFailureStyle);
    QCOMPARE(window->ui->lineEdit->text(), message);
    const QList<RecordedRequest> requests = service->requestsTo(kFeedbackPath);
    QCOMPARE(requests.size(), sent ? 1 : 0);
    if (sent) {
        QCOMPARE(requests.first().body, "liuyan=" + QUrl::toPercentEncoding(message, " ").replace(' ', '+'));
        QCOMPARE(requests.first().header("Cookie"), QByteArray("sid=fb"));
    }
}

void TestPageFeedback::replies_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<LogRecord>("log");
    QTest::newRow("code 200") << FakeReply::json(R"({"code": 200})") << "留言成功" << LogRecord::None;
    QTest::newRow("code 200.0") << FakeReply::json(R"({"code": 200.0})") << "留言成功" << LogRecord::None;
    QTest::newRow("code 500") << FakeReply::json(R"({"code": 500, "msg": "x"})") << "留言失败，请联系客服"
                              << LogRecord::None;
    QTest::newRow("code as the text 200")
        << FakeReply::json(R"({"code": "200"})") << "留言失败，请联系客服" << LogRecord::None;
    QTest::newRow("reply without code")
        << FakeReply::json(R"({"msg": "ok"})") << "留言失败，请稍后重试" << LogRecord::Handler;
    QTest::newRow("body that is not JSON")
        << FakeReply::text("<html>oops</html>", "text/html", 500) << "服务器连接失败" << LogRecord::Handler;
    QTest::newRow("connection dropped") << FakeReply::drop() << "服务器连接失败" << LogRecord::Handler;
}

void TestPageFeedback::replies() {
    QFETCH(FakeReply, reply);
    QFETCH(QString, toast);
    QFETCH(LogRecord, log);
    logIn();
    service->setReply(kFeedbackPath, reply);
    window->ui->lineEdit->setText(QStringLiteral("好用"));
    QTest::mouseClick(window->ui->pushButton_12, Qt::LeftButton);
    QVERIFY(window->loading_mask->isVisible());
    QVERIFY(!window->ui->pushButton_12->isEnabled());
    QVERIFY2(waitForFeedbackOutcome(toast), qPrintable(toastText(*window)));
    QVERIFY(waitForWorkers());
    QString why;
    QVERIFY2(logHoldsOne(log, &why), qPrintable(why));
}

void TestPageFeedback::refreshWithoutLoginOnlyShowsThePage() {
    window->danpian();
    QTest::mouseClick(window->ui->pushButton, Qt::LeftButton);
    QCOMPARE(window->ui->stackedWidget->currentIndex(), 0);
    QCOMPARE(runningWorkerCount(), 0);
    QCOMPARE(service->requestsTo(kSummaryPath).size(), 0);
}

void TestPageFeedback::refreshRefillsTheAccountButNotTheNotice() {
    logIn();
    const QString notice = window->ui->label_4->text();
    ResultMap later = summaryOf("乙", 3);
    later.erase("tongzhi");
    later["usertime"] = "123456"; // exactly six characters leave nothing
    service->setReply(kSummaryPath, jsonReply(later));
    window->danpian();
    QTest::mouseClick(window->ui->pushButton, Qt::LeftButton);
    QCOMPARE(window->ui->stackedWidget->currentIndex(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(window->ui->label_user->text(), QStringLiteral("乙"), kMustHappenMs);
    QCOMPARE(window->ui->label_yhdj->text(), QStringLiteral("乙会员"));
    QCOMPARE(window->ui->label_yqm->text(), QString());
    QCOMPARE(window->ui->label_4->text(), notice);
    QCOMPARE(service->requestsTo(kSummaryPath).first().header("Cookie"), QByteArray("sid=fb"));
    // The same account's shorter list leaves the older rows under the new ones.
    for (int row = 0; row < 7; ++row)
        QCOMPARE(cellText(*window, row, 0),
                 (row < 3 ? QStringLiteral("乙功能%1") : QStringLiteral("甲功能%1")).arg(row));
    QVERIFY(!window->loading_mask->isVisible());
}

void TestPageFeedback::refreshWithoutAKeyChangesNothing() {
    logIn();
    QFile::remove(errorLogPath());
    ResultMap later = summaryOf("乙", 3);
    later["userlist"][2].erase("usetime");
    service->setReply(kSummaryPath, jsonReply(later));
    QTest::mouseClick(window->ui->pushButton, Qt::LeftButton);
    QVERIFY(waitForWorkers());
    QTRY_VERIFY_WITH_TIMEOUT(!readErrorLog().isEmpty(), kMustHappenMs);
    QString why;
    QVERIFY2(logHoldsOne(LogRecord::Handler, &why), qPrintable(why));
    QCOMPARE(window->ui->label_user->text(), QStringLiteral("甲"));
    QCOMPARE(cellText(*window, 0, 0), QStringLiteral("甲功能0"));
}

MOXU_GUI_TEST_MAIN(TestPageFeedback)
#include "tst_page_feedback.moc"
