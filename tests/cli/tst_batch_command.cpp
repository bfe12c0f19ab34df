// moxuai --batch as a user runs it: the program in its own process, against the
// stand-in service in another, in a working folder of its own with settings.ini.
#include "function/batch_command.h"
#include "function/batch_files.h"
#include "function/batch_manifest.h"
#include "support/docx_fixtures.h"
#include "support/harness_environment.h"
#include "support/stand_in_process.h"
#include "support/timing.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kConversion = QStringLiteral("/function/yjwycapi");

struct Outcome {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

void writeBytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

QByteArray readBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A working folder with settings.ini pointing at `service`, a source folder "in" and
// the output folder "out" (not created: the program makes it).
class Workspace {
public:
    explicit Workspace(const StandInProcess &service) {
        QDir(dir.path()).mkpath(QStringLiteral("in"));
        QDir(dir.path()).mkpath(QStringLiteral("info"));
        const ServiceSettings settings = service.settings();
        writeBytes(path(QStringLiteral("settings.ini")),
                   QStringLiteral("[General]\nbase_url=%1\nca_file=%2\n")
                       .arg(settings.baseUrl, settings.caFile)
                       .toUtf8());
    }
    QString path(const QString &relative) const { return dir.path() + QLatin1Char('/') + relative; }
    QString in() const { return path(QStringLiteral("in")); }
    QString out() const { return path(QStringLiteral("out")); }
    QString source(const QString &name, const QByteArray &bytes) const {
        writeBytes(in() + QLatin1Char('/') + name, bytes);
        return in() + QLatin1Char('/') + name;
    }

    // Runs the program to its end, or kills it (SIGKILL) once `killWhen` holds.
    Outcome run(const QStringList &arguments, const std::function<bool()> &killWhen = {},
                const QString &executable = QStringLiteral(MOXU_PROGRAM)) const {
        QProcess program;
        program.setProgram(executable);
        program.setArguments(arguments);
        QProcessEnvironment environment = harnessEnvironment();
        // No display: the command line must not need one.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(dir.path());
        Outcome outcome;
        program.start();
        if (!program.waitForStarted(kMustHappenMs))
            return outcome;
        QByteArray out;
        const bool ended = QTest::qWaitFor(
            [&] {
                out += program.readAllStandardOutput();
                if (killWhen && killWhen()) {
                    program.kill();
                    return true;
                }
                return program.state() == QProcess::NotRunning;
            },
            kMustHappenMs);
        if (!ended)
            program.kill();
        program.waitForFinished(kMustHappenMs);
        out += program.readAllStandardOutput();
        outcome.out = QString::fromUtf8(out);
        outcome.err = QString::fromUtf8(program.readAllStandardError());
        outcome.crashed = program.exitStatus() != QProcess::NormalExit;
        outcome.exitCode = program.exitCode();
        return outcome;
    }

private:
    QTemporaryDir dir;
};

// Skips are recorded too; a file converted twice would show as two of these.
int conversionLines(const QString &folder) {
    return readBytes(manifestPath(folder)).count("\"outcome\":\"converted\"");
}

QStringList batchArguments(const Workspace &work, const QStringList &extra = {}) {
    return QStringList{QStringLiteral("--batch"), QStringLiteral("--out"), work.out()} + extra +
           QStringList{work.in()};
}
} // namespace

class TestBatchCommand : public QObject {
    Q_OBJECT
private slots:
    void folderConvertsItsTextFiles();
    void eachFailureKindIsReportedAndCopied_data();
    void eachFailureKindIsReportedAndCopied();
    void killedRunResumesWithoutSendingTwice();
    void badUsageExitsTwo_data();
    void badUsageExitsTwo();
    void rememberedLoginIsUsed_data();
    void rememberedLoginIsUsed();
    void terminalShowsOneProgressLine();
    void progressLineGivesRateAndTimeLeft();
    void mixedFolderOfTextsAndDocuments();
    void failedDocumentIsCopiedByteForByte_data();
    void failedDocumentIsCopiedByteForByte();
    void sourcesSharingAResultNameAreRefused();
};

void TestBatchCommand::mixedFolderOfTextsAndDocuments() {
    StandInProcess service;
    QVERIFY2(service.start(), qPrintable(service.problem()));
    Workspace work(service);
    QVERIFY(docx_fixtures::write(work.in(), {"table.docx", "not_zip.docx", "lying_bomb.docx", "empty.docx"}));
    QVERIFY(docx_fixtures::writeText(work.in() + QStringLiteral("/exact.docx"), 5000));
    QVERIFY(docx_fixtures::writeText(work.in() + QStringLiteral("/over.docx"), 5001));
    work.source(QStringLiteral("text.txt"), "这是一篇文本文章。");
    work.source(QStringLiteral("notes.md"), "不是文章");

    const Outcome run = work.run(batchArguments(work));
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.exitCode, kBatchSomeFailed);
    for (const QString &line :
         {QStringLiteral("empty.docx    |  Word文档中没有文字"), QStringLiteral("exact.docx    |  转换成功"),
          QStringLiteral("text.txt    |  转换成功"),
          QStringLiteral("lying_bomb.docx    |  Word文档正文超过16MB,无法读取"),
          QStringLiteral("not_zip.docx    |  不是有效的Word文档"),
          QStringLiteral("over.docx    |  文章大小超过限制"), QStringLiteral("table.docx    |  转换成功")})
        QVERIFY2(run.out.contains(line), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("[7/7]")), qPrintable(run.out));
    QCOMPARE(QDir(work.out()).entryList(QDir::Files), (QStringList{"exact.txt", "table.txt", "text.txt"}));
    // The stand-in leaves these characters alone; the lines are the document's paragraphs.
    const QString table = QString::fromUtf8(readBytes(work.out() + QStringLiteral("/table.txt")));
    QVERIFY2(table.contains(QStringLiteral("甲\n乙\n乙二\n丙\n丁")), qPrintable(table));
    // Refused before a request: no failure copy, as for an unreadable text file.
    QVERIFY(!QFileInfo::exists(failureFolderPath(work.out())));
    const ManifestState manifest = readManifest(work.out());
    QCOMPARE(manifest.latest.value(work.in() + QStringLiteral("/table.docx")).output,
             work.out() + QStringLiteral("/table.txt"));
    QCOMPARE(conversionLines(work.out()), 3);
    // A resumed run finds the documents' results under their .txt names.
    const Outcome resumed = work.run(batchArguments(work, {QStringLiteral("--resume")}));
    QCOMPARE(resumed.out.count(QStringLiteral("已转换，本次跳过")), 3);
}

void TestBatchCommand::failedDocumentIsCopiedByteForByte_data() {
    QTest::addColumn<QStringList>("serviceArguments");
    QTest::addColumn<QString>("state");
    QTest::newRow("server error (the report's copy)")
        << QStringList{"--fault", kConversion + "=status500"} << QStringLiteral("服务器内部错误");
    QTest::newRow("refused by the service (the run's copy)")
        << QStringList{"--guest-quota", "0"} << QStringLiteral("今日免费转换次数已用完，请登录后继续使用");
}

void TestBatchCommand::failedDocumentIsCopiedByteForByte() {
    QFETCH(QStringList, serviceArguments);
    QFETCH(QString, state);
    StandInProcess service;
    QVERIFY2(service.start(serviceArguments), qPrintable(service.problem()));
    Workspace work(service);
    QVERIFY(docx_fixtures::write(work.in(), {"plain.docx"}));
    const QByteArray text = "文本文章。";
    work.source(QStringLiteral("text.txt"), text);

    const Outcome run = work.run(batchArguments(work));
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.exitCode, kBatchSomeFailed);
    QVERIFY2(run.out.contains(QStringLiteral("plain.docx    |  ") + state), qPrintable(run.out));
    const QString copies = failureFolderPath(work.out());
    QCOMPARE(QDir(copies).entryList(QDir::Files), (QStringList{"plain.docx", "text.txt"}));
    QCOMPARE(readBytes(copies + QStringLiteral("/plain.docx")),
             readBytes(work.in() + QStringLiteral("/plain.docx")));
    QCOMPARE(readBytes(copies + QStringLiteral("/text.txt")), text);
    QCOMPARE(readManifest(work.out()).lastRunFailures.size(), 2);
}

void TestBatchCommand::sourcesSharingAResultNameAreRefused() {
    StandInProcess service;
    QVERIFY2(service.start(), qPrintable(service.problem()));
    Workspace work(service);
    QVERIFY(docx_fixtures::write(work.in(), {"plain.docx"}));
    work.source(QStringLiteral("plain.txt"), "同名的文本文章。");
    work.source(QStringLiteral("other.txt"), "另一篇。");

    const Outcome run = work.run(batchArguments(work));
    QCOMPARE(run.exitCode, kBatchBadUsage);
    QVERIFY2(run.err.contains(QDir::toNativeSeparators(work.in() + QStringLiteral("/plain.docx"))) &&
                 run.err.contains(QDir::toNativeSeparators(work.in() + QStringLiteral("/plain.txt"))),
             qPrintable(run.err));
    // Nothing was sent, nothing written: the output folder was not even made.
    QVERIFY(!QFileInfo::exists(work.out()));
}

void TestBatchCommand::folderConvertsItsTextFiles() {
    StandInProcess service;
    QVERIFY2(service.start(), qPrintable(service.problem()));
    Workspace work(service);
    work.source(QStringLiteral("1.txt"), "这很重要，但是我们开始了。");
    work.source(QStringLiteral("2.txt"), "<b>非常</b>好");
    work.source(QStringLiteral("notes.md"), "不是文章");
    QDir(work.in()).mkpath(QStringLiteral("sub"));
    work.source(QStringLiteral("sub/3.txt"), "子文件夹里的文章");

    // Both files in flight at once: the lines and files are those of a run one by one.
    const Outcome run = work.run(batchArguments(work, {QStringLiteral("--channel"), QStringLiteral("Ai3"),
                                                       QStringLiteral("--strip-tags"),
                                                       QStringLiteral("--parallel"), QStringLiteral("2")}));
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.exitCode, kBatchAllConverted);
    // Without a terminal: one line per file, in name order.
    const int line1 = run.out.indexOf(QStringLiteral("[1/2] 1.txt    |  转换成功"));
    QVERIFY2(line1 >= 0, qPrintable(run.out));
    QVERIFY2(run.out.indexOf(QStringLiteral("[2/2] 2.txt    |  转换成功")) > line1, qPrintable(run.out));
    QVERIFY(run.out.contains(QStringLiteral("以游客身份转换")));
    QCOMPARE(QDir(work.out()).entryList(QDir::Files), (QStringList{"1.txt", "2.txt"}));
    // The stand-in's rewrite shows what it was sent: channel 3 moves the first clause
    // last, and the strip option removes the markup.
    const QString first = QString::fromUtf8(readBytes(work.out() + QStringLiteral("/1.txt")));
    QVERIFY2(first.startsWith(QStringLiteral("然而我们着手了")) && first.contains(QStringLiteral("关键")),
             qPrintable(first));
    QCOMPARE(QString::fromUtf8(readBytes(work.out() + QStringLiteral("/2.txt"))).trimmed(),
             QStringLiteral("十分好"));
    QCOMPARE(conversionLines(work.out()), 2);
    QVERIFY(!QFileInfo::exists(failureFolderPath(work.out()) + QStringLiteral("/1.txt")));
}

void TestBatchCommand::eachFailureKindIsReportedAndCopied_data() {
    QTest::addColumn<QStringList>("serviceArguments");
    QTest::addColumn<QByteArray>("badSource");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("copied"); // a failure copy of the source is written

    const QByteArray article = "这是一篇会失败的文章。";
    QTest::newRow("server error") << QStringList{"--fault", kConversion + "=status500"} << article
                                  << QStringLiteral("服务器内部错误") << true;
    QTest::newRow("not json") << QStringList{"--fault", kConversion + "=nonjson"} << article
                              << QStringLiteral("转换失败") << true;
    QTest::newRow("connection dropped")
        << QStringList{"--fault", kConversion + "=drop"} << article << QStringLiteral("转换失败") << true;
    QTest::newRow("guest quota spent") << QStringList{"--guest-quota", "0"} << article
                                       << QStringLiteral("今日免费转换次数已用完，请登录后继续使用") << true;
    QTest::newRow("too long") << QStringList{} << QString(5001, QChar(0x5b57)).toUtf8()
                              << QStringLiteral("文章大小超过限制") << false;
    QTest::newRow("unreadable encoding") << QStringList{} << QByteArray("\x00\xff\x00\xfe\x81\x00\x01\x02", 8)
                                         << QStringLiteral("无法读取的文本编码") << false;
}

void TestBatchCommand::eachFailureKindIsReportedAndCopied() {
    QFETCH(QStringList, serviceArguments);
    QFETCH(QByteArray, badSource);
    QFETCH(QString, state);
    QFETCH(bool, copied);
    StandInProcess service;
    QVERIFY2(service.start(serviceArguments), qPrintable(service.problem()));
    Workspace work(service);
    work.source(QStringLiteral("bad.txt"), badSource);

    const Outcome run = work.run(batchArguments(work));
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.exitCode, kBatchSomeFailed);
    QVERIFY2(run.out.contains(QStringLiteral("[1/1] bad.txt    |  ") + state), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("失败 1 篇")), qPrintable(run.out));
    QVERIFY(!QFileInfo::exists(work.out() + QStringLiteral("/bad.txt")));
    const QString copy = failureFolderPath(work.out()) + QStringLiteral("/bad.txt");
    QCOMPARE(QFileInfo::exists(copy), copied);
    if (copied)
        QCOMPARE(readBytes(copy), badSource);
    const ManifestState manifest = readManifest(work.out());
    QCOMPARE(manifest.lastRunFailures, QStringList{work.in() + QStringLiteral("/bad.txt")});
}

void TestBatchCommand::killedRunResumesWithoutSendingTwice() {
    StandInProcess service;
    // Slow enough that the kill lands with files still to go; the file in flight at the
    // kill is charged too, so the guest's daily quota must not end the resumed run.
    QVERIFY2(service.start({"--fault", kConversion + "=delay:1", "--guest-quota", "100"}),
             qPrintable(service.problem()));
    Workspace work(service);
    constexpr int kFiles = 5;
    for (int i = 1; i <= kFiles; ++i)
        work.source(QStringLiteral("%1.txt").arg(i), QStringLiteral("第%1篇文章。").arg(i).toUtf8());

    const Outcome killed = work.run(batchArguments(work), [&] { return conversionLines(work.out()) >= 2; });
    QVERIFY(killed.crashed);
    const int before = conversionLines(work.out());
    QVERIFY2(before >= 2 && before < kFiles, qPrintable(QString::number(before)));

    const Outcome refused = work.run(batchArguments(work));
    QCOMPARE(refused.exitCode, kBatchBadUsage);
    QVERIFY2(refused.err.contains(QStringLiteral("--resume")) &&
                 refused.err.contains(QStringLiteral("--restart")),
             qPrintable(refused.err));
    QCOMPARE(conversionLines(work.out()), before);

    const Outcome resumed = work.run(batchArguments(work, {QStringLiteral("--resume")}));
    QVERIFY2(!resumed.crashed, qPrintable(resumed.err));
    QCOMPARE(resumed.exitCode, kBatchAllConverted);
    QCOMPARE(resumed.out.count(QStringLiteral("已转换，本次跳过")), before);
    QCOMPARE(resumed.out.count(QStringLiteral("|  转换成功")), kFiles - before);
    for (int i = 1; i <= kFiles; ++i)
        QVERIFY2(!readBytes(work.out() + QStringLiteral("/%1.txt").arg(i)).isEmpty(),
                 qPrintable(QString::number(i)));
    // The manifest holds each file's conversion once.
    QCOMPARE(conversionLines(work.out()), kFiles);

    const Outcome again = work.run(batchArguments(work, {QStringLiteral("--resume")}));
    QCOMPARE(again.exitCode, kBatchBadUsage); // nothing left to do
}

void TestBatchCommand::badUsageExitsTwo_data() {
    QTest::addColumn<QStringList>("arguments"); // {in} and {out} stand for the workspace's folders
    QTest::addColumn<QString>("message");
    QTest::newRow("no --out") << QStringList{"--batch", "{in}"} << QStringLiteral("--out");
    QTest::newRow("--out without folder")
        << QStringList{"--batch", "{in}", "--out"} << QStringLiteral("--out");
    QTest::newRow("no input") << QStringList{"--batch", "--out", "{out}"}
                              << QStringLiteral("no file or folder");
    QTest::newRow("unknown option") << QStringList{"--batch", "--out", "{out}", "--fast", "{in}"}
                                    << QStringLiteral("--fast");
    QTest::newRow("bad channel") << QStringList{"--batch", "--out", "{out}", "--channel", "Ai9", "{in}"}
                                 << QStringLiteral("Ai1|Ai2|Ai3|Ai4|Ai5");
    for (const char *count : {"0", "9", "two"})
        QTest::newRow(qPrintable(QStringLiteral("--parallel %1").arg(QLatin1String(count))))
            << QStringList{"--batch", "--out", "{out}", "--parallel", QLatin1String(count), "{in}"}
            << QStringLiteral("--parallel is 1 to 8");
    QTest::newRow("resume and restart")
        << QStringList{"--batch", "--out", "{out}", "--resume", "--restart", "{in}"}
        << QStringLiteral("--restart");
    QTest::newRow("missing input") << QStringList{"--batch", "--out", "{out}", "{in}/nothing.txt"}
                                   << QStringLiteral("nothing.txt");
    QTest::newRow("empty folder") << QStringList{"--batch", "--out", "{out}", "{in}"}
                                  << QStringLiteral("no .txt or .docx files");
    QTest::newRow("output is the source folder")
        << QStringList{"--batch", "--out", "{in}", "{in}/a.md"} << QStringLiteral("holds sources");
}

void TestBatchCommand::badUsageExitsTwo() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    StandInProcess service;
    QVERIFY2(service.start(), qPrintable(service.problem()));
    Workspace work(service);
    // Not a .txt: the folder stays empty for a folder input, and a named file is taken as it is.
    work.source(QStringLiteral("a.md"), "一篇文章");
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("{in}"), work.in()).replace(QStringLiteral("{out}"), work.out());

    const Outcome run = work.run(arguments);
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.exitCode, kBatchBadUsage);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(manifestPath(work.out())));
    QVERIFY(!QFileInfo::exists(manifestPath(work.in())));
}

void TestBatchCommand::rememberedLoginIsUsed_data() {
    QTest::addColumn<bool>("rightPassword");
    QTest::newRow("accepted") << true;
    QTest::newRow("refused") << false;
}

// An older userinfo.ini still holds its password, so no credential store is needed here.
void TestBatchCommand::rememberedLoginIsUsed() {
    QFETCH(bool, rightPassword);
    StandInProcess service;
    // A guest could convert nothing: a result proves the account was used.
    QVERIFY2(service.start({"--guest-quota", "0"}), qPrintable(service.problem()));
    const QString account =
        QString::fromUtf8(readBytes(service.stateDir() + QStringLiteral("/demo-account.txt")));
    const QRegularExpressionMatch password =
        QRegularExpression(QStringLiteral("密码: (\\S+)")).match(account);
    QVERIFY2(password.hasMatch(), qPrintable(account));
    Workspace work(service);
    writeBytes(work.path(QStringLiteral("userinfo.ini")),
               QStringLiteral("{'usr': {'username': 'demo', 'password': '%1'}}")
                   .arg(rightPassword ? password.captured(1) : QStringLiteral("wrong"))
                   .toUtf8());
    work.source(QStringLiteral("1.txt"), "第一篇。");

    const Outcome run = work.run(batchArguments(work));
    QVERIFY2(!run.crashed, qPrintable(run.err));
    if (rightPassword) {
        QCOMPARE(run.exitCode, kBatchAllConverted);
        QVERIFY2(run.out.contains(QStringLiteral("已登录：demo")), qPrintable(run.out));
        QVERIFY(QFileInfo::exists(work.out() + QStringLiteral("/1.txt")));
    } else {
        QCOMPARE(run.exitCode, kBatchSomeFailed);
        QVERIFY2(run.err.contains(QStringLiteral("用户名或密码错误")), qPrintable(run.err));
        // Refused before anything was sent or recorded.
        QVERIFY(!QFileInfo::exists(manifestPath(work.out())));
    }
}

void TestBatchCommand::terminalShowsOneProgressLine() {
    // script(1) gives the program a pseudo-terminal for its standard output.
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("no script(1) for a pseudo-terminal");
    StandInProcess service;
    QVERIFY2(service.start({"--guest-quota", "1"}), qPrintable(service.problem()));
    Workspace work(service);
    work.source(QStringLiteral("1.txt"), "第一篇。");
    work.source(QStringLiteral("2.txt"), "第二篇。");
    QStringList command{QStringLiteral(MOXU_PROGRAM)};
    command += batchArguments(work);
    for (QString &part : command)
        part = QLatin1Char('\'') + part + QLatin1Char('\'');

    const Outcome run = work.run(
        {QStringLiteral("-qec"), command.join(QLatin1Char(' ')), QStringLiteral("/dev/null")}, {}, script);
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.exitCode, kBatchSomeFailed);
    // The line is redrawn in place; the failure stays above it, the success only counts.
    QVERIFY2(run.out.contains(QStringLiteral("\r\x1b[K已完成 2/2  失败 1")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("[2/2] 2.txt    |  今日免费转换次数已用完")),
             qPrintable(run.out));
    QVERIFY2(!run.out.contains(QStringLiteral("1.txt    |")), qPrintable(run.out));
}

void TestBatchCommand::progressLineGivesRateAndTimeLeft() {
    QCOMPARE(batchProgressLine(0, 10, 0, 0), QStringLiteral("已完成 0/10  失败 0  -- 篇/分  剩余 --:--"));
    // 3 files in 15 s: 12 a minute, 7 to go at 5 s each.
    QCOMPARE(batchProgressLine(3, 10, 1, 15000),
             QStringLiteral("已完成 3/10  失败 1  12.0 篇/分  剩余 0:35"));
    QCOMPARE(batchProgressLine(1, 3, 0, 1800000),
             QStringLiteral("已完成 1/3  失败 0  0.0 篇/分  剩余 1:00:00"));
}

QTEST_GUILESS_MAIN(TestBatchCommand)
#include "tst_batch_command.moc"
