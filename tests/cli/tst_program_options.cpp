// moxuai --help and --version as a terminal, a packaging tool or a machine without a
// display runs them: the text on stdout, nothing on stderr, exit status 0, no window
// and nothing written in the working folder.
#include "function/batch_command.h"
#include "support/harness_environment.h"
#include "support/timing.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestProgramOptions : public QObject {
    Q_OBJECT
private slots:
    void printsWithoutDisplay_data();
    void printsWithoutDisplay();
};

void TestProgramOptions::printsWithoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("firstLine"); // a pattern
    QTest::addColumn<bool>("carriesBatchHelp");
    const QString usage = QStringLiteral("^用法 \\(usage\\): moxuai$");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << usage << true;
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << usage << true;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")}
                               << QStringLiteral("^moxuai \\d+\\.\\d+$") << false;
    // Qt's own options may stand beside it; no application is made to read them.
    QTest::newRow("after a Qt option")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--version")}
        << QStringLiteral("^moxuai \\d+\\.\\d+$") << false;
}

void TestProgramOptions::printsWithoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);
    QFETCH(bool, carriesBatchHelp);
    QTemporaryDir work;
    QProcess program;
    QProcessEnvironment environment = harnessEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(work.path());
    program.start(QStringLiteral(MOXU_PROGRAM), arguments);
    QVERIFY(program.waitForFinished(kMustHappenMs));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, qPrintable(err));
    QCOMPARE(err, QString());
    QVERIFY2(QRegularExpression(firstLine).match(out.section(QLatin1Char('\n'), 0, 0)).hasMatch(),
             qPrintable(out));
    // The batch run's options are told once, in the batch run's own words.
    QCOMPARE(out.contains(batchHelpText()), carriesBatchHelp);
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

QTEST_GUILESS_MAIN(TestProgramOptions)
#include "tst_program_options.moc"
