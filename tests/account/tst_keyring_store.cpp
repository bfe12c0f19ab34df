// The remembered login against a real Secret Service: the password goes to the store
// and never to userinfo.ini, an older file gives its password up to the store, and a
// damaged file neither stops the start nor is touched.
#include "keyring_fixture.h"

#include "../gui/gui_test_main.h"

class TestKeyringStore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tickedRemembersInTheStoreAndRefillsTheForm();
    void untickedLeavesTheEarlierFileAndEntry();
    void olderFileMovesItsPasswordIntoTheStore_data();
    void olderFileMovesItsPasswordIntoTheStore();
    void loginBeforeTheStoreAnswersKeepsTheNewPassword();
    void typingBeforeTheStoreAnswersKeepsWhatWasTyped_data();
    void typingBeforeTheStoreAnswersKeepsWhatWasTyped();
    void damagedFileAtStartIsLoggedAndKept_data();
    void damagedFileAtStartIsLoggedAndKept();

private:
    std::unique_ptr<FakeService> service;
    std::unique_ptr<Myui> window;
};

void TestKeyringStore::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
    service->useAsService();
    service->setReply("/guiapi/gui_update",
                      FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
    acceptLogins(*service, "k", summaryOf("甲", 1));
    const StoreAnswer probe = storedPassword(QStringLiteral("nobody"));
    QVERIFY2(probe.status == StoreStatus::NotFound,
             "these tests need an unlocked Secret Service (scripts/with-desktop.sh)");
}

void TestKeyringStore::init() {
    QFile::remove(errorLogPath());
    QFile::remove(kRememberedLoginFile);
}

void TestKeyringStore::cleanup() {
    QVERIFY(waitForWorkers());
    window.reset();
}

void TestKeyringStore::tickedRemembersInTheStoreAndRefillsTheForm() {
    window = openAccountPage();
    QVERIFY(window);
    QVERIFY(window->ui->checkBox->isChecked());
    QCOMPARE(window->ui->lineEdit_14->text(), QString());
    clickLogin(*window, QStringLiteral("记住我"), QStringLiteral("Tk-9q密"));
    QVERIFY(waitForRelease(*window, QStringLiteral("登陆成功")));
    QCOMPARE(fileBytes(kRememberedLoginFile), QByteArray("{'usr': {'username': '记住我'}}"));
    QTRY_VERIFY_WITH_TIMEOUT(storedPassword(QStringLiteral("记住我")).password == QStringLiteral("Tk-9q密"),
                             kMustHappenMs);

    window.reset();
    window = openAccountPage();
    QCOMPARE(window->ui->lineEdit_14->text(), QStringLiteral("记住我"));
    QTRY_COMPARE_WITH_TIMEOUT(window->ui->lineEdit_15->text(), QStringLiteral("Tk-9q密"), kMustHappenMs);
    QVERIFY(window->ui->checkBox->isChecked());
    QCOMPARE(readErrorLog(), QByteArray());
}

void TestKeyringStore::untickedLeavesTheEarlierFileAndEntry() {
    const QByteArray earlier = "{'usr': {'username': 'before'}}";
    writeFile(kRememberedLoginFile, earlier);
    QCOMPARE(askStore([](QObject *c, auto done) {
                 storePassword(QStringLiteral("before"), QStringLiteral("old-pw"), c, done);
             }).status,
             StoreStatus::Done);
    window = openAccountPage();
    QTRY_COMPARE_WITH_TIMEOUT(window->ui->lineEdit_15->text(), QStringLiteral("old-pw"), kMustHappenMs);

    window->ui->checkBox->setChecked(false);
    clickLogin(*window, QStringLiteral("after"), QStringLiteral("new-pw"));
    QVERIFY(waitForRelease(*window, QStringLiteral("登陆成功")));
    QCOMPARE(fileBytes(kRememberedLoginFile), earlier);
    QCOMPARE(storedPassword(QStringLiteral("before")).password, QStringLiteral("old-pw"));
    QCOMPARE(storedPassword(QStringLiteral("after")).status, StoreStatus::NotFound);

    window.reset();
    window = openAccountPage();
    QCOMPARE(window->ui->lineEdit_14->text(), QStringLiteral("before"));
    QTRY_COMPARE_WITH_TIMEOUT(window->ui->lineEdit_15->text(), QStringLiteral("old-pw"), kMustHappenMs);
}

void TestKeyringStore::olderFileMovesItsPasswordIntoTheStore_data() {
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("entry"); // already in the store; empty: none
    QTest::addColumn<QString>("shown");
    QTest::newRow("no entry yet: the file's password moves") << "旧用户"
                                                             << ""
                                                             << "clear-pw";
    QTest::newRow("an entry wins over the file's password") << "旧用户2"
                                                            << "store-pw"
                                                            << "store-pw";
}

void TestKeyringStore::olderFileMovesItsPasswordIntoTheStore() {
    QFETCH(QString, username);
    QFETCH(QString, entry);
    QFETCH(QString, shown);
    if (!entry.isEmpty())
        QCOMPARE(askStore([&](QObject *c, auto done) { storePassword(username, entry, c, done); }).status,
                 StoreStatus::Done);
    writeFile(kRememberedLoginFile,
              "{'usr': {'username': '" + username.toUtf8() + "', 'password': 'clear-pw'}}");
    window = openAccountPage();
    QCOMPARE(window->ui->lineEdit_14->text(), username);
    QTRY_COMPARE_WITH_TIMEOUT(window->ui->lineEdit_15->text(), shown, kMustHappenMs);
    const QByteArray rewritten = "{'usr': {'username': '" + username.toUtf8() + "'}}";
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(kRememberedLoginFile), rewritten, kMustHappenMs);
    QCOMPARE(storedPassword(username).password, shown);
    QCOMPARE(readErrorLog(), QByteArray());
}

// The window asks the store at construction; its answer needs the event loop, which
// the test does not run before it clicks or types. Whatever the test does next is
// therefore what a user does while a locked keyring's prompt holds the answer back.
void TestKeyringStore::loginBeforeTheStoreAnswersKeepsTheNewPassword() {
    const QString username = QStringLiteral("迁移中");
    writeFile(kRememberedLoginFile,
              "{'usr': {'username': '" + username.toUtf8() + "', 'password': 'clear-pw'}}");
    window = std::make_unique<Myui>();
    window->show();
    QCOMPARE(window->ui->lineEdit_15->text(), QStringLiteral("clear-pw"));
    clickLogin(*window, username, QStringLiteral("new-pw"));
    QVERIFY(waitForRelease(*window, QStringLiteral("登陆成功")));
    QCOMPARE(fileBytes(kRememberedLoginFile), "{'usr': {'username': '" + username.toUtf8() + "'}}");

    // Answered in order: once this read is, the window's has been too, and whatever
    // the window asked the store for on that answer is ahead of the next start's read.
    QVERIFY(storedPassword(username).status != StoreStatus::Unavailable);
    QVERIFY(waitForWorkers());
    window.reset();
    window = openAccountPage();
    QVERIFY(window);
    QCOMPARE(window->ui->lineEdit_14->text(), username);
    QTRY_COMPARE_WITH_TIMEOUT(window->ui->lineEdit_15->text(), QStringLiteral("new-pw"), kMustHappenMs);
    QCOMPARE(storedPassword(username).password, QStringLiteral("new-pw"));
    QCOMPARE(readErrorLog(), QByteArray());
}

void TestKeyringStore::typingBeforeTheStoreAnswersKeepsWhatWasTyped_data() {
    QTest::addColumn<QString>("username");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("intoPassword"); // else into the user name
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("shownPassword");
    QTest::newRow("a password typed into the empty field")
        << "typer1" << QByteArray("{'usr': {'username': 'typer1'}}") << true << "mine"
        << "typer1"
        << "mine";
    QTest::newRow("typed on after an older file's password")
        << "typer2" << QByteArray("{'usr': {'username': 'typer2', 'password': 'clear-pw'}}") << true << "2"
        << "typer2"
        << "clear-pw2";
    QTest::newRow("the user name changed: its password is not the one stored")
        << "typer3" << QByteArray("{'usr': {'username': 'typer3'}}") << false << "x"
        << "typer3x"
        << "";
}

void TestKeyringStore::typingBeforeTheStoreAnswersKeepsWhatWasTyped() {
    QFETCH(QString, username);
    QFETCH(QByteArray, file);
    QFETCH(bool, intoPassword);
    QFETCH(QString, typed);
    QFETCH(QString, shownName);
    QFETCH(QString, shownPassword);
    QCOMPARE(askStore([&](QObject *c, auto done) {
                 storePassword(username, QStringLiteral("store-pw"), c, done);
             }).status,
             StoreStatus::Done);
    writeFile(kRememberedLoginFile, file);
    window = std::make_unique<Myui>();
    window->show();
    QTest::keyClicks(intoPassword ? window->ui->lineEdit_15 : window->ui->lineEdit_14, typed);
    // Answered in order: once this read is, the window's has been too.
    QCOMPARE(storedPassword(username).password, QStringLiteral("store-pw"));
    QCOMPARE(window->ui->lineEdit_14->text(), shownName);
    QCOMPARE(window->ui->lineEdit_15->text(), shownPassword);
}

void TestKeyringStore::damagedFileAtStartIsLoggedAndKept_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a mapping literal") << QByteArray("usr: name, password: s3cret-x");
    QTest::newRow("no usr") << QByteArray("{'user': {'username': 'a', 'password': 's3cret-x'}}");
    QTest::newRow("no username") << QByteArray("{'usr': {'password': 's3cret-x'}}");
}

void TestKeyringStore::damagedFileAtStartIsLoggedAndKept() {
    QFETCH(QByteArray, bytes);
    writeFile(kRememberedLoginFile, bytes);
    window = openAccountPage();
    QVERIFY(window && window->isVisible());
    QCOMPARE(window->ui->lineEdit_14->text(), QString());
    QCOMPARE(window->ui->lineEdit_15->text(), QString());
    const QByteArray log = readErrorLog();
    QVERIFY2(log.startsWith("userinfo.ini") && log.endsWith("\n\n") && log.count('\n') == 2, log.constData());
    QVERIFY(!log.contains("s3cret-x"));
    QCOMPARE(fileBytes(kRememberedLoginFile), bytes);
}

MOXU_GUI_TEST_MAIN(TestKeyringStore)
#include "tst_keyring_store.moc"
