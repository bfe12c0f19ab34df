// After each account path, run as a user runs it, no file the program wrote (under its
// working folder, its home and XDG folders, its temporary folder) and nothing it printed
// holds the password or the SMS code in any of the forms they take on the way out.
#include "support/harness_environment.h"
#include "support/secrets.h"
#include "support/timing.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every place where the secrets turn up, as "where: which form".
QStringList findings(const QByteArray &data, const QString &where, const QStringList &which) {
    QStringList found;
    for (const QString &secret : which)
        for (const QByteArray &form : secrets::encodedForms(secret))
            if (data.contains(form))
                found << where + QStringLiteral(": ") + QString::fromLatin1(form.toHex());
    return found;
}

} // namespace

class TestNoSecrets : public QObject {
    Q_OBJECT
private slots:
    void noSecretIsLeftBehind_data();
    void noSecretIsLeftBehind();
};

void TestNoSecrets::noSecretIsLeftBehind_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("logged");
    QTest::addColumn<bool>("withStore"); // false: no D-Bus session, so no credential store
    QTest::addColumn<bool>("olderFile"); // userinfo.ini holds the password in clear at start
    QTest::newRow("sign-up accepted") << "signup"
                                      << "注册成功" << false << true << false;
    QTest::newRow("sign-up refused by the service") << "signup-refused"
                                                    << "用户名已存在" << false << true << false;
    QTest::newRow("sign-up without a reply") << "signup-dropped"
                                             << "服务器连接失败" << true << true << false;
    QTest::newRow("an SMS reply cut off inside the code") << "signup-broken-sms"
                                                          << "服务器返回数据异常" << true << true << false;
    QTest::newRow("login accepted, not remembered") << "login"
                                                    << "登陆成功" << false << true << false;
    QTest::newRow("login accepted and remembered") << "login-remembered"
                                                   << "登陆成功" << false << true << false;
    QTest::newRow("login refused") << "login-refused"
                                   << "登陆失败，用户名或密码错误" << false << true << false;
    QTest::newRow("login without a connection") << "login-unreachable"
                                                << "服务器连接失败" << false << true << false;
    // The store's failure is logged, and the password goes nowhere else.
    QTest::newRow("login remembered while the store is unavailable") << "login-remembered"
                                                                     << "登陆成功" << true << false << false;
    QTest::newRow("an older file's password in clear moves to the store") << "login-older-file"
                                                                          << "" << false << true << true;
}

void TestNoSecrets::noSecretIsLeftBehind() {
    QFETCH(QString, scenario);
    QFETCH(QString, toast);
    QFETCH(bool, logged);
    QFETCH(bool, withStore);
    QFETCH(bool, olderFile);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("work/info")) && dir.mkpath(QStringLiteral("home")) &&
            dir.mkpath(QStringLiteral("tmp")) && dir.mkpath(QStringLiteral("runtime")));
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = harnessEnvironment();
    const QString home = dir.filePath(QStringLiteral("home"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("TMPDIR"), dir.filePath(QStringLiteral("tmp")));
    if (!withStore)
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=/nonexistent/moxu-no-bus"));
    if (olderFile) {
        QFile file(dir.filePath(QStringLiteral("work/userinfo.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{'usr': {'username': 'secretuser', 'password': '" + secrets::kPassword.toUtf8() + "'}}");
    }

    QProcess harness;
    harness.setProgram(QStringLiteral(MOXU_HARNESS));
    harness.setArguments({scenario});
    harness.setWorkingDirectory(dir.filePath(QStringLiteral("work")));
    harness.setProcessEnvironment(environment);
    harness.start();
    QVERIFY2(harness.waitForFinished(kMustHappenMs), "the harness did not end");
    const QByteArray out = harness.readAllStandardOutput();
    const QByteArray err = harness.readAllStandardError();
    QVERIFY2(harness.exitStatus() == QProcess::NormalExit && harness.exitCode() == 0,
             (out + err.right(4000)).constData());
    // The path was walked to its end, so the absence below means something.
    QCOMPARE(QString::fromUtf8(out).trimmed(), (QStringLiteral("done ") + toast).trimmed());
    QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("work/info/error.log"))).size() > 0, logged);

    const QStringList which{secrets::kPassword, secrets::kSmsCode};
    QStringList found =
        findings(out, QStringLiteral("stdout"), which) + findings(err, QStringLiteral("stderr"), which);
    QDirIterator files(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            found += findings(file.readAll(), dir.relativeFilePath(file.fileName()), which);
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestNoSecrets)
#include "tst_no_secrets.moc"
