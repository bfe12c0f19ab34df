// userinfo.ini: what is read back from each form of file, what is refused (without
// quoting the file), and that a write leaves the user name alone in the file.
#include "function/remembered_login.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using OptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalText)

namespace {
void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

class TestRememberedLogin : public QObject {
    Q_OBJECT
private slots:
    void missingFileIsNothing();
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void aFolderInItsPlaceCannotBeRead();
    void writeKeepsOnlyTheUserNameAndReadsBack();
    void writeIntoAnUnwritablePlaceThrows();

private:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("userinfo.ini")); }
};

void TestRememberedLogin::missingFileIsNothing() {
    QVERIFY(!readRememberedLogin(dir.filePath(QStringLiteral("none.ini"))));
}

void TestRememberedLogin::reads_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("username");
    QTest::addColumn<OptionalText>("clearPassword");
    QTest::newRow("user name only") << QByteArray("{'usr': {'username': '张三'}}") << "张三"
                                    << OptionalText();
    QTest::newRow("older form with the password in clear")
        << QByteArray("{'usr': {'username': 'li', 'password': 'p\\'w'}}") << "li" << OptionalText("p'w");
    QTest::newRow("an empty user name") << QByteArray("{'usr': {'username': ''}}") << "" << OptionalText();
}

void TestRememberedLogin::reads() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, username);
    QFETCH(OptionalText, clearPassword);
    writeBytes(path(), bytes);
    const std::optional<RememberedLogin> login = readRememberedLogin(path());
    QVERIFY(login);
    QCOMPARE(login->username, username);
    QCOMPARE(login->clearPassword, clearPassword);
}

void TestRememberedLogin::refuses_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a mapping literal") << QByteArray("usr=secret-pw");
    QTest::newRow("cut short") << QByteArray("{'usr': {'username': 'a', 'password': 'secret-pw'");
    QTest::newRow("no usr") << QByteArray("{'user': {'username': 'a', 'password': 'secret-pw'}}");
    QTest::newRow("usr is a text") << QByteArray("{'usr': 'secret-pw'}");
    QTest::newRow("no username") << QByteArray("{'usr': {'password': 'secret-pw'}}");
    QTest::newRow("code is never run") << QByteArray("__import__('os').system('secret-pw')");
    QTest::newRow("not UTF-8") << QByteArray("{'usr': {'username': '\xff\xfe', 'password': 'secret-pw'}");
}

void TestRememberedLogin::refuses() {
    QFETCH(QByteArray, bytes);
    writeBytes(path(), bytes);
    try {
        readRememberedLogin(path());
        QFAIL("the file was accepted");
    } catch (const RememberedLoginError &e) {
        QVERIFY2(!QByteArray(e.what()).contains("secret-pw"), e.what());
    }
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
}

void TestRememberedLogin::aFolderInItsPlaceCannotBeRead() {
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY_EXCEPTION_THROWN(readRememberedLogin(folder), RememberedLoginError);
}

void TestRememberedLogin::writeKeepsOnlyTheUserNameAndReadsBack() {
    writeBytes(path(), "{'usr': {'username': 'old', 'password': 'clear'}}");
    const QString name = QStringLiteral("\u00A0名'字\"\\ ");
    writeRememberedLogin(name, path());
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("{'usr': {'username': "));
    QVERIFY(!bytes.contains("password") && !bytes.contains("clear"));
    const std::optional<RememberedLogin> login = readRememberedLogin(path());
    QVERIFY(login);
    QCOMPARE(login->username, name);
    QVERIFY(!login->clearPassword);
}

void TestRememberedLogin::writeIntoAnUnwritablePlaceThrows() {
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    QVERIFY_EXCEPTION_THROWN(writeRememberedLogin(QStringLiteral("a"), dir.filePath(QStringLiteral("taken"))),
                             RememberedLoginError);
}

QTEST_GUILESS_MAIN(TestRememberedLogin)
#include "tst_remembered_login.moc"
