// The remembered login where no credential store answers (the test runs without a
// D-Bus session): the password is remembered nowhere, least of all in a file, and an
// older file keeps its password rather than lose it.
#include "keyring_fixture.h"

#include "../gui/gui_test_main.h"

namespace {
const QString kPassword = QStringLiteral("Nk7!无库-pw");
} // namespace

class TestKeyringUnavailable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loginRemembersOnlyTheUserName();
    void olderFileKeepsItsPassword();

private:
    std::unique_ptr<FakeService> service;
    std::unique_ptr<Myui> window;
};

void TestKeyringUnavailable::initTestCase() {
    registerResultMapType();
    const StoreAnswer probe = storedPassword(QStringLiteral("nobody"));
    QVERIFY2(probe.status == StoreStatus::Unavailable, "this test needs a store that cannot be reached");
    service = std::make_unique<FakeService>();
    service->useAsService();
    service->setReply("/guiapi/gui_update",
                      FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
    acceptLogins(*service, "u", summaryOf("甲", 1));
}

void TestKeyringUnavailable::init() {
    QFile::remove(errorLogPath());
    QFile::remove(kRememberedLoginFile);
}

void TestKeyringUnavailable::cleanup() {
    QVERIFY(waitForWorkers());
    window.reset();
}

void TestKeyringUnavailable::loginRemembersOnlyTheUserName() {
    window = openAccountPage();
    QVERIFY(window);
    clickLogin(*window, QStringLiteral("无库"), kPassword);
    QVERIFY(waitForRelease(*window, QStringLiteral("登陆成功")));
    // The failed store job says so in the log, without the password.
    QTRY_VERIFY_WITH_TIMEOUT(readErrorLog().contains("the password could not be remembered"), kMustHappenMs);
    QCOMPARE(fileBytes(kRememberedLoginFile), QByteArray("{'usr': {'username': '无库'}}"));
    window.reset();
    for (const QString &root : {QDir::currentPath(), QDir::homePath()}) {
        QCOMPARE(filesHolding(root, kPassword.toUtf8()), QStringList());
        QCOMPARE(filesHolding(root, QUrl::toPercentEncoding(kPassword)), QStringList());
    }

    window = openAccountPage();
    QCOMPARE(window->ui->lineEdit_14->text(), QStringLiteral("无库"));
    QCOMPARE(window->ui->lineEdit_15->text(), QString());
}

void TestKeyringUnavailable::olderFileKeepsItsPassword() {
    const QByteArray older = "{'usr': {'username': 'old', 'password': 'clear-pw'}}";
    writeFile(kRememberedLoginFile, older);
    window = openAccountPage();
    QCOMPARE(window->ui->lineEdit_14->text(), QStringLiteral("old"));
    QCOMPARE(window->ui->lineEdit_15->text(), QStringLiteral("clear-pw"));
    // The window's read was asked first; once a later one has failed, so has it.
    QCOMPARE(storedPassword(QStringLiteral("old")).status, StoreStatus::Unavailable);
    QTest::qWait(100);
    QCOMPARE(fileBytes(kRememberedLoginFile), older);
    QCOMPARE(window->ui->lineEdit_15->text(), QStringLiteral("clear-pw"));
}

int main(int argc, char **argv) {
    // A home of its own, so that "written nowhere" can be checked there too.
    QDir().mkpath(QStringLiteral("home/.config"));
    qputenv("HOME", QDir::current().absoluteFilePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir::current().absoluteFilePath(QStringLiteral("home/.config")).toUtf8());
    setHighDpiAttributes();
    MoxuApplication app(argc, argv);
    applyApplicationFont(app);
    linkProjectIcons();
    TestKeyringUnavailable tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_keyring_unavailable.moc"
