// End to end: the stand-in service as its own process and the real window: a wrong
// password, then the demo account's login, the user-centre refresh and feedback; and a
// new account signed up with the SMS code the stand-in wrote to its log.
#include "account_fixture.h"

#include "../gui/gui_test_main.h"
#include "support/stand_in_process.h"

#include <QRegularExpression>

class TestAccountEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void demoAccountLogsInRefreshesAndSendsFeedback();
    void newAccountSignsUpWithTheTextedCodeThenLogsIn();

private:
    StandInProcess service;
    QString username;
    QString password;
};

void TestAccountEndToEnd::initTestCase() {
    registerResultMapType();
    QVERIFY2(service.start(), qPrintable(service.problem()));
    overrideServiceSettings(service.settings());
    const QString note =
        QString::fromUtf8(fileBytes(service.stateDir() + QStringLiteral("/demo-account.txt")));
    for (const QString &line : note.split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("用户名: ")))
            username = line.mid(5);
        if (line.startsWith(QStringLiteral("密码: ")))
            password = line.mid(4);
    }
    QVERIFY2(!username.isEmpty() && !password.isEmpty(), qPrintable(note));
}

void TestAccountEndToEnd::cleanupTestCase() {
    QVERIFY(waitForWorkers());
    service.stop();
}

void TestAccountEndToEnd::demoAccountLogsInRefreshesAndSendsFeedback() {
    QFile::remove(errorLogPath());
    auto window = openAccountPage();
    QVERIFY(window);
    window->ui->checkBox->setChecked(false);

    clickLogin(*window, username, password + QStringLiteral("x"));
    QVERIFY(waitForRelease(*window, QStringLiteral("登陆失败，用户名或密码错误")));
    QVERIFY(!window->session);

    clickLogin(*window, username, password);
    QVERIFY2(waitForRelease(*window, QStringLiteral("登陆成功")), qPrintable(toastText(*window)));
    QCOMPARE(window->ui->label_user->text(), username);
    QVERIFY(window->tableWidget->isVisible());
    QVERIFY(!window->ui->label_4->text().isEmpty());

    window->ui->label_user->clear();
    QTest::mouseClick(window->ui->pushButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->ui->label_user->text(), username, kMustHappenMs);

    window->ui->lineEdit->setText(QStringLiteral("希望增加批量导出功能"));
    QTest::mouseClick(window->ui->pushButton_12, Qt::LeftButton);
    QVERIFY(waitForRelease(*window, QStringLiteral("留言成功"), window->ui->pushButton_12));
    QCOMPARE(toastStyle(*window), kSuccessStyle);
    QVERIFY(waitForWorkers());
    QCOMPARE(readErrorLog(), QByteArray());
}

void TestAccountEndToEnd::newAccountSignsUpWithTheTextedCodeThenLogsIn() {
    QFile::remove(errorLogPath());
    auto window = openAccountPage();
    QVERIFY(window);
    window->ui->checkBox->setChecked(false);
    const QString phone = QStringLiteral("13912345678");
    const QString name = QStringLiteral("新用户甲");
    const QString secret = QStringLiteral("Secret.2026");

    QTest::mouseClick(window->ui->pushButton_7, Qt::LeftButton);
    QCOMPARE(window->ui->stackedWidget_2->currentIndex(), 1);
    window->ui->lineEdit_18->setText(phone);
    // The stand-in's code stays valid for minutes; the sixty ticks need not take one.
    Myui::countdownTick = std::chrono::milliseconds(20);
    QTest::mouseClick(window->ui->pushButton_33, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window->ui->pushButton_33->isEnabled(), kMustHappenMs);

    // The stand-in texts nobody: the code is in its log, beside the number it went to.
    QString code;
    const QRegularExpression line(QStringLiteral("短信验证码 (\\d+) 发往 ") + phone);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QRegularExpressionMatch found =
                line.match(QString::fromUtf8(fileBytes(service.stateDir() + QStringLiteral("/sms.log"))));
            code = found.captured(1);
            return found.hasMatch();
        }(),
        kMustHappenMs);

    window->ui->lineEdit_16->setText(name);
    window->ui->lineEdit_17->setText(secret);
    window->ui->lineEdit_19->setText(code);
    QTest::mouseClick(window->ui->pushButton_24, Qt::LeftButton);
    QVERIFY2(waitForRelease(*window, QStringLiteral("注册成功，请登录"), window->ui->pushButton_24),
             qPrintable(toastText(*window)));
    QTRY_COMPARE_WITH_TIMEOUT(window->ui->stackedWidget_2->currentIndex(), 0, kMustHappenMs);
    QCOMPARE(toastStyle(*window), kSuccessStyle);

    clickLogin(*window, name, secret);
    QVERIFY2(waitForRelease(*window, QStringLiteral("登陆成功")), qPrintable(toastText(*window)));
    QCOMPARE(window->ui->label_user->text(), name);

    window->ui->label_user->clear();
    QTest::mouseClick(window->ui->pushButton, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window->ui->label_user->text(), name, kMustHappenMs);

    window->ui->lineEdit->setText(QStringLiteral("新账号的第一条留言"));
    QTest::mouseClick(window->ui->pushButton_12, Qt::LeftButton);
    QVERIFY(waitForRelease(*window, QStringLiteral("留言成功"), window->ui->pushButton_12));
    QVERIFY(waitForWorkers());
    QCOMPARE(readErrorLog(), QByteArray());
}

MOXU_GUI_TEST_MAIN(TestAccountEndToEnd)
#include "tst_account_e2e.moc"
