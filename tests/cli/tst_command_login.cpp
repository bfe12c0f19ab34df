// --user on the command line: the password read from each of its three places logs in,
// and afterwards no file under the run's folders and nothing it printed holds it, in
// any of the forms it takes on the way out.
#include "command_workspace.h"
#include "function/batch_command.h"
#include "function/batch_manifest.h"
#include "support/secrets.h"

#include <QDirIterator>
#include <QStandardPaths>

namespace {
const QString kUser = QStringLiteral("cliuser");

QStringList findings(const QByteArray &data, const QString &where) {
    QStringList found;
    for (const QByteArray &form : secrets::encodedForms(secrets::kPassword))
        if (data.contains(form))
            found << where + QStringLiteral(": ") + QString::fromLatin1(form.toHex());
    return found;
}

QString quoted(const QString &part) {
    return QLatin1Char('\'') + part + QLatin1Char('\'');
}
} // namespace

class TestCommandLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void passwordIsReadAndNeverKept_data();
    void passwordIsReadAndNeverKept();

private:
    StandInProcess service;
};

void TestCommandLogin::initTestCase() {
    // A guest could convert nothing: a result proves the login was used.
    QVERIFY2(service.start({"--guest-quota", "0"}), qPrintable(service.problem()));
    const QString refused = signUpAccount(service, kUser, secrets::kPassword);
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
}

void TestCommandLogin::passwordIsReadAndNeverKept_data() {
    QTest::addColumn<QString>("source"); // environment, stdin, terminal
    QTest::addColumn<bool>("right");     // the right password is given
    QTest::newRow("from MOXU_PASSWORD") << "environment" << true;
    QTest::newRow("from the first line of standard input") << "stdin" << true;
    QTest::newRow("typed at a prompt without echo") << "terminal" << true;
    QTest::newRow("a refused password sends nothing") << "environment" << false;
}

void TestCommandLogin::passwordIsReadAndNeverKept() {
    QFETCH(QString, source);
    QFETCH(bool, right);
    const QString password = right ? secrets::kPassword : secrets::kPassword + QStringLiteral("x");
    Workspace work(service);
    QDir root(work.root());
    QVERIFY(root.mkpath(QStringLiteral("home")) && root.mkpath(QStringLiteral("tmp")));
    work.source(QStringLiteral("1.txt"), "第一篇。");
    const int pointsBefore = accountPoints(kUser, secrets::kPassword);
    QVERIFY(pointsBefore > 0);

    RunOptions options;
    // Everything the program could write lies under the workspace, where it is searched.
    const QString home = work.path(QStringLiteral("home"));
    options.environment.insert(QStringLiteral("HOME"), home);
    options.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    options.environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    options.environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    options.environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    options.environment.insert(QStringLiteral("TMPDIR"), work.path(QStringLiteral("tmp")));
    QStringList arguments{QStringLiteral("--batch"),
                          QStringLiteral("--user"),
                          kUser,
                          QStringLiteral("--out"),
                          work.out(),
                          work.in()};
    if (source == QLatin1String("environment")) {
        options.environment.insert(QStringLiteral("MOXU_PASSWORD"), password);
    } else if (source == QLatin1String("stdin")) {
        arguments.insert(1, QStringLiteral("--password-stdin"));
        // Only the first line is the password.
        options.input = (password + QStringLiteral("\nnot the password\n")).toUtf8();
    } else {
        // script(1) gives the program a pseudo-terminal; what it echoed is in script's output.
        const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
        if (script.isEmpty())
            QSKIP("no script(1) for a pseudo-terminal");
        QStringList command{quoted(QStringLiteral(MOXU_PROGRAM))};
        for (const QString &argument : qAsConst(arguments))
            command << quoted(argument);
        arguments =
            QStringList{QStringLiteral("-qec"), command.join(QLatin1Char(' ')), QStringLiteral("/dev/null")};
        options.executable = script;
        options.keepInputOpen = true;
        auto typed = std::make_shared<bool>(false);
        // Typed once the prompt shows, as a user types it: the echo is off by then.
        options.watch = [typed, password](QProcess &program, const QByteArray &out, const QByteArray &) {
            if (!*typed && out.contains("password for")) {
                program.write((password + QStringLiteral("\n")).toUtf8());
                *typed = true;
            }
            return false;
        };
    }

    const Outcome run = work.run(arguments, options);
    QVERIFY2(!run.crashed, qPrintable(run.err));
    if (right) {
        QCOMPARE(run.exitCode, kBatchAllConverted);
        QVERIFY2(run.out.contains(QStringLiteral("已登录：") + kUser), qPrintable(run.out + run.err));
        QVERIFY(QFileInfo::exists(work.out() + QStringLiteral("/1.txt")));
        QCOMPARE(accountPoints(kUser, secrets::kPassword), pointsBefore - 1);
    } else {
        QCOMPARE(run.exitCode, kBatchSomeFailed);
        QVERIFY2(run.err.contains(QStringLiteral("用户名或密码错误")), qPrintable(run.err));
        // Refused before anything was sent or recorded.
        QVERIFY(!QFileInfo::exists(manifestPath(work.out())));
        QCOMPARE(accountPoints(kUser, secrets::kPassword), pointsBefore);
    }

    QStringList found =
        findings(run.rawOut, QStringLiteral("stdout")) + findings(run.rawErr, QStringLiteral("stderr"));
    QDirIterator files(work.root(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    int searched = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
            found += findings(file.readAll(), root.relativeFilePath(file.fileName()));
            ++searched;
        }
    }
    // settings.ini and the source at least.
    QVERIFY(searched >= 2);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestCommandLogin)
#include "tst_command_login.moc"
