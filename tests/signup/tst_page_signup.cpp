// The registration form clicked through the real window against the fake service: the
// tabs, what each field lets the user type, the code button and its countdown, the field
// rules, the code comparison, registration and every way it can fail.
#include "../conversion/single_page_fixture.h"
#include "../gui/gui_test_main.h"
#include "function/reply_failure.h"
#include "function/worker.h"
#include "support/fake_service.h"
#include "support/timing.h"

#include <QClipboard>

using namespace std::chrono_literals;
Q_DECLARE_METATYPE(FakeReply)

namespace {
const QString kSms = QStringLiteral("/guiapi/gui_sms");
const QString kRegister = QStringLiteral("/guiapi/gui_register");
const QString kNormalField = QStringLiteral(
    "QLineEdit{background-color: rgb(255, 255, 255);border-width:1px;border-radius:4px;font-size:12px;"
    "border:1px solid rgb(0,0,0);}QLineEdit:hover{border-width:1px;border-radius:4px;font-size:12px;"
    "color:black;border:2px solid #293047;}");
const QString kErrorField =
    QStringLiteral("background-color: rgb(255, 255, 255);border-width:1px;"
                   "border-radius:4px;font-size:12px;border:1px solid rgb(255, 0, 0);");
const QString kActiveTab =
    QStringLiteral("background-color:  rgba(101, 97, 94, 167);color:rgb(255,255,255);border:none");
const QString kInactiveTab =
    QStringLiteral("QPushButton{background-color:  rgba(204, 196, 192, 167);color:#293047;border:none}"
                   "QPushButton:hover{background-color: rgb(152, 149, 147);color:rgb(255, 255, 255);}");
const QString kPhone = QStringLiteral("13800138000");

FakeReply smsSent(const QByteArray &code) {
    return FakeReply::json(R"({"code": 200, "msg": "发送成功", "smscode": ")" + code + R"("})");
}

// Counts the toasts that are shown, including those a newer one replaces at once.
class ToastCounter : public QObject {
public:
    ToastCounter() { qApp->installEventFilter(this); }
    int shown = 0;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && qobject_cast<WinForm *>(watched))
            ++shown;
        return false;
    }
};

// A tick as the countdown sends it, stored by the window as if it had arrived.
ResultMap tick(const ResultMap &verify, const QString &phone, const char *djs = "0") {
    return ResultMap{
        {"code", 200}, {"msg", "发送成功"}, {"verify", verify}, {"djs", djs}, {"phone", phone.toStdString()}};
}
} // namespace

class TestPageSignup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tabsSwitchTheAccountArea();
    void fieldsRefuseWhatTheirPatternCannotMatch_data();
    void fieldsRefuseWhatTheirPatternCannotMatch();
    void aShortNumberIsMarkedAndNothingIsSent();
    void countdownDrivesTheCodeButton();
    void smsRefusalAndFailureAreToastedAndLeaveTheButtonUsable_data();
    void smsRefusalAndFailureAreToastedAndLeaveTheButtonUsable();
    void fieldRulesMarkEveryFailingField_data();
    void fieldRulesMarkEveryFailingField();
    void theTypedCodeMustEqualTheStoredTextForTheSameNumber_data();
    void theTypedCodeMustEqualTheStoredTextForTheSameNumber();
    void successfulRegistrationReturnsToLoginAndUsesUpTheCode();
    void successWithoutMsgReturnsToLoginWithoutAToast();
    void refusedRegistrationMarksTheUserName();
    void failedRegistrationReleasesTheWindow_data();
    void failedRegistrationReleasesTheWindow();
    void registeringDuringTheCountdown();

private:
    std::unique_ptr<FakeService> service;
    std::unique_ptr<Myui> window;

    void fillForm(const QString &username, const QString &password, const QString &phone,
                  const QString &code);
    void clickRegister() { QTest::mouseClick(window->ui->pushButton_24, Qt::LeftButton); }
    void saveScreen(const QString &name) {
        const QString screens = QStringLiteral(MOXU_BINARY_DIR "/screens");
        QVERIFY(QDir().mkpath(screens));
        QVERIFY(window->grab().save(screens + QLatin1Char('/') + name));
    }
    bool released() const {
        return !window->loading_mask->isVisible() && window->ui->pushButton_24->isEnabled();
    }
};

void TestPageSignup::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
    service->setReply("/guiapi/gui_update",
                      FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
}

void TestPageSignup::init() {
    service->useAsService();
    service->clearRequests();
    service->setReply(kSms, smsSent("0427"));
    service->setReply(kRegister, FakeReply::json(R"({"code": 200, "msg": "注册成功"})"));
    Myui::countdownTick = 20ms;
    QFile::remove(errorLogPath());
    window = std::make_unique<Myui>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get(), kMustHappenMs));
    // The version check has ended, so a running worker below is one this page started.
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    window->grzx();
    QTest::mouseClick(window->ui->pushButton_7, Qt::LeftButton);
}

void TestPageSignup::cleanup() {
    // A countdown still running would tick into the next test's window.
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    window.reset();
}

void TestPageSignup::fillForm(const QString &username, const QString &password, const QString &phone,
                              const QString &code) {
    window->ui->lineEdit_16->setText(username);
    window->ui->lineEdit_17->setText(password);
    window->ui->lineEdit_18->setText(phone);
    window->ui->lineEdit_19->setText(code);
}

void TestPageSignup::tabsSwitchTheAccountArea() {
    Ui_MainWindow &form = *window->ui;
    QCOMPARE(form.stackedWidget_2->currentIndex(), 1);
    QCOMPARE(form.pushButton_7->styleSheet(), kActiveTab);
    QCOMPARE(form.pushButton_6->styleSheet(), kInactiveTab);
    QVERIFY(form.page_11->isVisible());
    QTest::mouseClick(form.pushButton_6, Qt::LeftButton);
    QCOMPARE(form.stackedWidget_2->currentIndex(), 0);
    QCOMPARE(form.pushButton_7->styleSheet(), kInactiveTab);
    QCOMPARE(form.pushButton_6->styleSheet(), kActiveTab);
}

void TestPageSignup::fieldsRefuseWhatTheirPatternCannotMatch_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed"); // ASCII, typed key by key
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("result");
    QTest::newRow("user name: a blank cannot be typed") << "lineEdit_16"
                                                        << "ab c"
                                                        << ""
                                                        << "abc";
    QTest::newRow("user name: a text with a blank cannot be pasted") << "lineEdit_16"
                                                                     << ""
                                                                     << "张 三"
                                                                     << "";
    QTest::newRow("user name: Chinese without blanks can be pasted") << "lineEdit_16"
                                                                     << ""
                                                                     << "张三"
                                                                     << "张三";
    QTest::newRow("user name: at most 20 characters") << "lineEdit_16"
                                                      << "abcdefghijklmnopqrstuvwxyz"
                                                      << ""
                                                      << "abcdefghijklmnopqrst";
    QTest::newRow("password: every allowed sign") << "lineEdit_17"
                                                  << "aZ9!@#$._:"
                                                  << ""
                                                  << "aZ9!@#$._:";
    QTest::newRow("password: a blank and other signs cannot be typed") << "lineEdit_17"
                                                                       << "ab c%d&e"
                                                                       << ""
                                                                       << "abcde";
    QTest::newRow("password: fewer than six characters can be typed") << "lineEdit_17"
                                                                      << "abc"
                                                                      << ""
                                                                      << "abc";
    QTest::newRow("password: no 16th character") << "lineEdit_17"
                                                 << "abcdefghijklmnopq"
                                                 << ""
                                                 << "abcdefghijklmno";
    QTest::newRow("password: Chinese cannot be pasted") << "lineEdit_17"
                                                        << ""
                                                        << "密码123"
                                                        << "";
    QTest::newRow("phone: digits only") << "lineEdit_18"
                                        << "138a0013-8000"
                                        << ""
                                        << "13800138000";
    QTest::newRow("phone: at most 11 digits") << "lineEdit_18"
                                              << "1380013800099"
                                              << ""
                                              << "13800138000";
    QTest::newRow("code: digits only, at most 4") << "lineEdit_19"
                                                  << "0x4 27 9"
                                                  << ""
                                                  << "0427";
    QTest::newRow("code: full-width digits cannot be pasted") << "lineEdit_19"
                                                              << ""
                                                              << "１２３４"
                                                              << "";
}

void TestPageSignup::fieldsRefuseWhatTheirPatternCannotMatch() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, pasted);
    QFETCH(QString, result);
    auto *edit = window->findChild<QLineEdit *>(field);
    QVERIFY(edit);
    edit->setFocus();
    QTest::keyClicks(edit, typed);
    if (!pasted.isEmpty()) {
        QApplication::clipboard()->setText(pasted);
        edit->paste();
    }
    QCOMPARE(edit->text(), result);
}

void TestPageSignup::aShortNumberIsMarkedAndNothingIsSent() {
    window->ui->lineEdit_18->setText(QStringLiteral("1380013800"));
    QTest::mouseClick(window->ui->pushButton_33, Qt::LeftButton);
    QCOMPARE(window->ui->lineEdit_18->text(), QString());
    QCOMPARE(window->ui->lineEdit_18->placeholderText(), QStringLiteral("请输入正确的手机号"));
    QCOMPARE(window->ui->lineEdit_18->styleSheet(), kErrorField);
    QCOMPARE(runningWorkerCount(), 0);
    QVERIFY(window->ui->pushButton_33->isEnabled());
    QCOMPARE(service->requestsTo(kSms).size(), 0);
}

void TestPageSignup::countdownDrivesTheCodeButton() {
    // The reply is held back so that the recorder below is connected before any tick.
    service->setReply(kSms, smsSent("0427").withDelay(200ms));
    window->ui->lineEdit_18->setText(kPhone);
    window->ui->lineEdit_18->setStyleSheet(kErrorField);
    QTest::mouseClick(window->ui->pushButton_33, Qt::LeftButton);
    QVERIFY(window->ui->pushButton_33->isEnabled()); // until the first tick
    QVERIFY(window->backend);

    // Connected after the window's own slot, so it sees the button as each tick left it.
    QStringList seen;
    connect(window->backend, &Worker::data, this, [&](const ResultMap &) {
        seen.append(window->ui->pushButton_33->text() + (window->ui->pushButton_33->isEnabled()
                                                             ? QStringLiteral(" on")
                                                             : QStringLiteral(" off")));
    });
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= 1, kMustHappenMs);
    saveScreen(QStringLiteral("0_signup_countdown.png"));
    QTRY_COMPARE_WITH_TIMEOUT(seen.size(), 60, kMustHappenMs);
    QStringList expected;
    for (int left = 59; left >= 1; --left)
        expected.append(QStringLiteral("重新发送(%1) off").arg(left));
    expected.append(QStringLiteral("重新发送 on"));
    QCOMPARE(seen, expected);
    QCOMPARE(window->verify_code, QStringLiteral("0427"));
    QCOMPARE(window->ui->lineEdit_18->placeholderText(), QStringLiteral("请输入手机号"));
    QCOMPARE(window->ui->lineEdit_18->styleSheet(), kNormalField);
    QCOMPARE(window->ui->lineEdit_18->text(), kPhone);
    QCOMPARE(service->requestsTo(kSms).first().body, QByteArray("phone=13800138000"));
}

void TestPageSignup::smsRefusalAndFailureAreToastedAndLeaveTheButtonUsable_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QString>("toast");
    QTest::newRow("refused by the service")
        << FakeReply::json(R"({"code": 400, "msg": "该手机号已注册"})") << QStringLiteral("该手机号已注册");
    QTest::newRow("no reply") << FakeReply::drop() << kConnectionFailedMsg;
    QTest::newRow("not JSON") << FakeReply::text("<html></html>", "text/html", 502) << kBadReplyMsg;
}

void TestPageSignup::smsRefusalAndFailureAreToastedAndLeaveTheButtonUsable() {
    QFETCH(FakeReply, reply);
    QFETCH(QString, toast);
    service->setReply(kSms, reply);
    window->verify_code = QStringLiteral("9999");
    window->ui->lineEdit_18->setText(kPhone);
    QTest::mouseClick(window->ui->pushButton_33, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(toastText(*window), toast, kMustHappenMs);
    QCOMPARE(toastStyle(*window), kFailureStyle);
    QVERIFY(window->ui->pushButton_33->isEnabled());
    QCOMPARE(window->ui->pushButton_33->text(), QStringLiteral("获取验证码"));
    QCOMPARE(window->verify_code, QStringLiteral("9999"));
}

void TestPageSignup::fieldRulesMarkEveryFailingField_data() {
    QTest::addColumn<QStringList>("texts"); // user name, password, phone, code
    QTest::addColumn<QList<int>>("marked");
    QTest::newRow("all four empty: all four marked") << QStringList{"", "", "", ""} << QList<int>{0, 1, 2, 3};
    QTest::newRow("empty user name") << QStringList{"", "abc", kPhone, "0427"} << QList<int>{0};
    QTest::newRow("two-character password") << QStringList{"user", "ab", kPhone, "0427"} << QList<int>{1};
    QTest::newRow("ten-digit number and three-digit code")
        << QStringList{"user", "abcdef", "1380013800", "042"} << QList<int>{2, 3};
}

void TestPageSignup::fieldRulesMarkEveryFailingField() {
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, marked);
    window->verify_sig(tick("0427", kPhone));
    fillForm(texts[0], texts[1], texts[2], texts[3]);
    ToastCounter toasts;
    clickRegister();

    QLineEdit *fields[] = {window->ui->lineEdit_16, window->ui->lineEdit_17, window->ui->lineEdit_18,
                           window->ui->lineEdit_19};
    const QString placeholders[] = {"用户名未设置", "密码不安全,最少设置3个字符", "手机号长度不正确",
                                    "验证码输入错误"};
    const QString untouched[] = {"请设置用户名", "请设置密码", "请输入手机号", "请输入手机验证码"};
    for (int i = 0; i < 4; ++i) {
        const bool isMarked = marked.contains(i);
        QCOMPARE(fields[i]->styleSheet(), isMarked ? kErrorField : kNormalField);
        QCOMPARE(fields[i]->placeholderText(), isMarked ? placeholders[i] : untouched[i]);
        QCOMPARE(fields[i]->text(), isMarked ? QString() : texts[i]);
    }
    QCOMPARE(toasts.shown, marked.size());
    if (marked.size() == 4)
        saveScreen(QStringLiteral("0_signup_all_marked.png"));
    QCOMPARE(toastText(*window), QStringLiteral("请输入正确的信息"));
    QCOMPARE(toastStyle(*window), kFailureStyle);
    QVERIFY(released());
    QCOMPARE(runningWorkerCount(), 0);
    QCOMPARE(service->requestsTo(kRegister).size(), 0);
}

void TestPageSignup::theTypedCodeMustEqualTheStoredTextForTheSameNumber_data() {
    QTest::addColumn<bool>("asked"); // whether a code arrived before
    QTest::addColumn<ResultMap>("stored");
    QTest::addColumn<QString>("sentTo");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<bool>("sends");
    QTest::newRow("the same text, leading zero included")
        << true << ResultMap("0427") << kPhone << "0427" << kPhone << true;
    QTest::newRow("no code asked for yet") << false << ResultMap() << kPhone << "0427" << kPhone << false;
    QTest::newRow("another code") << true << ResultMap("0427") << kPhone << "0428" << kPhone << false;
    QTest::newRow("the leading zero missing")
        << true << ResultMap("0427") << kPhone << "427 " << kPhone << false;
    QTest::newRow("a blank in the stored code")
        << true << ResultMap(" 427") << kPhone << "0427" << kPhone << false;
    QTest::newRow("a code sent as a number never matches")
        << true << ResultMap(1427) << kPhone << "1427" << kPhone << false;
    QTest::newRow("the right code for another number") << true << ResultMap("0427") << kPhone << "0427"
                                                       << "13900139000" << false;
}

void TestPageSignup::theTypedCodeMustEqualTheStoredTextForTheSameNumber() {
    QFETCH(bool, asked);
    QFETCH(ResultMap, stored);
    QFETCH(QString, sentTo);
    QFETCH(QString, typed);
    QFETCH(QString, phone);
    QFETCH(bool, sends);
    if (asked)
        window->verify_sig(tick(stored, sentTo));
    fillForm(QStringLiteral("user"), QStringLiteral("abc"), phone, typed);
    clickRegister();
    if (sends) {
        QTRY_COMPARE_WITH_TIMEOUT(toastText(*window), QStringLiteral("注册成功"), kMustHappenMs);
        QCOMPARE(service->requestsTo(kRegister).size(), 1);
    } else {
        QCOMPARE(toastText(*window), QStringLiteral("验证码不一致"));
        QCOMPARE(toastStyle(*window), kFailureStyle);
        QCOMPARE(runningWorkerCount(), 0);
        QCOMPARE(service->requestsTo(kRegister).size(), 0);
    }
    QVERIFY(released());
}

void TestPageSignup::successfulRegistrationReturnsToLoginAndUsesUpTheCode() {
    service->setReply(kRegister, FakeReply::json(R"({"code": 200, "msg": "注册成功"})").withDelay(300ms));
    window->verify_sig(tick("0427", kPhone));
    fillForm(QStringLiteral("墨序"), QStringLiteral("abc"), kPhone, QStringLiteral("0427"));
    clickRegister();
    // In flight: veiled, and the button cannot send a second registration.
    QVERIFY(window->loading_mask->isVisible());
    QVERIFY(!window->ui->pushButton_24->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(toastText(*window), QStringLiteral("注册成功"), kMustHappenMs);
    QCOMPARE(toastStyle(*window), kSuccessStyle);
    QVERIFY(released());
    QCOMPARE(window->ui->stackedWidget_2->currentIndex(), 0);
    QCOMPARE(window->ui->pushButton_6->styleSheet(), kActiveTab);
    QCOMPARE(window->ui->pushButton_7->styleSheet(), kInactiveTab);
    QCOMPARE(window->ui->lineEdit_16->text(), QStringLiteral("墨序"));
    QCOMPARE(service->requestsTo(kRegister).first().body,
             QByteArray("username=%E5%A2%A8%E5%BA%8F&password=abc&phone=13800138000"));

    // The same code cannot make a second account.
    QVERIFY(window->verify_code.isEmpty());
    clickRegister();
    QCOMPARE(toastText(*window), QStringLiteral("验证码不一致"));
    QCOMPARE(service->requestsTo(kRegister).size(), 1);
}

void TestPageSignup::successWithoutMsgReturnsToLoginWithoutAToast() {
    service->setReply(kRegister, FakeReply::json(R"({"code": 200})"));
    window->verify_sig(tick("0427", kPhone));
    fillForm(QStringLiteral("墨序"), QStringLiteral("abc"), kPhone, QStringLiteral("0427"));
    ToastCounter toasts;
    clickRegister();
    QTRY_VERIFY_WITH_TIMEOUT(released(), kMustHappenMs);
    QCOMPARE(window->ui->stackedWidget_2->currentIndex(), 0);
    QCOMPARE(window->ui->pushButton_6->styleSheet(), kActiveTab);
    QCOMPARE(window->ui->lineEdit_16->styleSheet(), kNormalField);
    QVERIFY(window->verify_code.isEmpty());
    QCOMPARE(toasts.shown, 0);
    QString log;
    QVERIFY2(logHoldsOne(LogRecord::Handler, &log), qPrintable(log));
}

void TestPageSignup::refusedRegistrationMarksTheUserName() {
    service->setReply(kRegister, FakeReply::json(R"({"code": 400, "msg": "用户名已存在"})"));
    window->verify_sig(tick("0427", kPhone));
    fillForm(QStringLiteral("taken"), QStringLiteral("abcdef"), kPhone, QStringLiteral("0427"));
    clickRegister();
    QTRY_COMPARE_WITH_TIMEOUT(toastText(*window), QStringLiteral("用户名已存在"), kMustHappenMs);
    QCOMPARE(toastStyle(*window), kFailureStyle);
    QVERIFY(released());
    QCOMPARE(window->ui->lineEdit_16->text(), QStringLiteral("taken"));
    QCOMPARE(window->ui->lineEdit_16->placeholderText(), QStringLiteral("请输入用户名"));
    QCOMPARE(window->ui->lineEdit_16->styleSheet(), kErrorField);
    QCOMPARE(window->ui->stackedWidget_2->currentIndex(), 1);
    // A refusal does not use up the code: the user corrects the name and tries again.
    QCOMPARE(window->verify_code, QStringLiteral("0427"));
}

void TestPageSignup::failedRegistrationReleasesTheWindow_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QString>("toast");
    QTest::newRow("no reply") << FakeReply::drop() << kConnectionFailedMsg;
    QTest::newRow("not JSON") << FakeReply::text("Bad Gateway", "text/plain", 502) << kBadReplyMsg;
    QTest::newRow("code missing") << FakeReply::json(R"({"msg": "注册成功"})") << kBadReplyMsg;
    QTest::newRow("a refusal without msg") << FakeReply::json(R"({"code": 400})") << kBadReplyMsg;
}

void TestPageSignup::failedRegistrationReleasesTheWindow() {
    QFETCH(FakeReply, reply);
    QFETCH(QString, toast);
    service->setReply(kRegister, reply);
    window->verify_sig(tick("0427", kPhone));
    fillForm(QStringLiteral("user"), QStringLiteral("abcdef"), kPhone, QStringLiteral("0427"));
    clickRegister();
    QTRY_COMPARE_WITH_TIMEOUT(toastText(*window), toast, kMustHappenMs);
    QCOMPARE(toastStyle(*window), kFailureStyle);
    QVERIFY(released());
    // Nothing the user typed is to blame.
    QCOMPARE(window->ui->lineEdit_16->styleSheet(), kNormalField);
    QCOMPARE(window->ui->stackedWidget_2->currentIndex(), 1);
    QString log;
    QVERIFY2(logHoldsOne(LogRecord::Handler, &log), qPrintable(log));
}

void TestPageSignup::registeringDuringTheCountdown() {
    Myui::countdownTick = 50ms;
    service->setReply(kSms, smsSent("5050").withDelay(200ms));
    window->ui->lineEdit_18->setText(kPhone);
    QTest::mouseClick(window->ui->pushButton_33, Qt::LeftButton);
    QPointer<Worker> countdown = window->backend;
    QVERIFY(countdown);
    int ticks = 0;
    connect(countdown, &Worker::data, this, [&](const ResultMap &) { ++ticks; });
    QTRY_VERIFY_WITH_TIMEOUT(ticks >= 1, kMustHappenMs);

    fillForm(QStringLiteral("user"), QStringLiteral("abcdef"), kPhone, QStringLiteral("5050"));
    clickRegister();
    QVERIFY(window->backend != countdown);
    QTRY_COMPARE_WITH_TIMEOUT(toastText(*window), QStringLiteral("注册成功"), kMustHappenMs);
    QVERIFY2(ticks < 60, "the registration came after the countdown");

    // The countdown goes on to the end, and its ticks do not bring the used code back.
    QTRY_COMPARE_WITH_TIMEOUT(ticks, 60, kMustHappenMs);
    QTRY_VERIFY_WITH_TIMEOUT(countdown.isNull(), kMustHappenMs);
    QVERIFY(window->ui->pushButton_33->isEnabled());
    QCOMPARE(window->ui->pushButton_33->text(), QStringLiteral("重新发送"));
    QVERIFY(window->verify_code.isEmpty());

    // A new code for the next account is stored again.
    Myui::countdownTick = 1ms;
    service->setReply(kSms, smsSent("6060"));
    QTest::mouseClick(window->ui->pushButton_33, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->verify_code, QStringLiteral("6060"), kMustHappenMs);
}

MOXU_GUI_TEST_MAIN(TestPageSignup)
#include "tst_page_signup.moc"
