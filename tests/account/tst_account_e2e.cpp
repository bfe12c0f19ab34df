// End to end: the stand-in service as its own process and the real window: a wrong
// password, then the demo account's login, the user-centre refresh and feedback.
#include "account_fixture.h"

#include "../gui/gui_test_main.h"

#include <QProcess>

class TestAccountEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void demoAccountLogsInRefreshesAndSendsFeedback();

private:
    QTemporaryDir state;
    QProcess service;
    QString username;
    QString password;
};

void TestAccountEndToEnd::initTestCase() {
    registerResultMapType();
    const QString program = QStringLiteral(MOXU_BINARY_DIR "/devservice/moxu_devservice");
    QVERIFY2(QFileInfo::exists(program), qPrintable(program));
    const QString portFile = state.path() + QStringLiteral("/port");
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(program,
                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state"), state.path(),
                   QStringLiteral("--port-file"), portFile, QStringLiteral("--quiet")});
    QVERIFY2(service.waitForStarted(10000), qPrintable(service.errorString()));
    QString port;
    QTRY_VERIFY_WITH_TIMEOUT(!(port = QString::fromUtf8(fileBytes(portFile)).trimmed()).isEmpty(),
                             kMustHappenMs);
    overrideServiceSettings(
        {QStringLiteral("https://127.0.0.1:") + port, state.path() + QStringLiteral("/devservice-cert.pem")});
    const QString note = QString::fromUtf8(fileBytes(state.path() + QStringLiteral("/demo-account.txt")));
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
    service.terminate();
    if (!service.waitForFinished(5000)) {
        service.kill();
        service.waitForFinished(5000);
    }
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

MOXU_GUI_TEST_MAIN(TestAccountEndToEnd)
#include "tst_account_e2e.moc"
