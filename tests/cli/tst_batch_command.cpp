// moxuai --batch as a user runs it: the program in its own process, against the
// stand-in service in another, in a working folder of its own with settings.ini.
#include "command_workspace.h"
#include "function/batch_command.h"
#include "function/batch_files.h"
#include "function/batch_manifest.h"
#include "support/docx_fixtures.h"

#include <QStandardPaths>
#include <sys/stat.h>

namespace {
const QString kConversion = QStringLiteral("/function/yjwycapi");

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
    void resumeVouchesOnlyForTheResultItWrote();
    void aFileNamedTwiceIsSentOnce();
    void eachManifestLineFollowsASyncOfItsFile();
    void badUsageExitsTwo_data();
    void badUsageExitsTwo();
    void rememberedLoginIsUsed_data();
    void rememberedLoginIsUsed();
    void jsonGivesOneObjectPerFile();
    void dryRunListsAndCountsButSendsNothing();
    void terminalShowsOneProgressLine();
    void progressLineGivesRateAndTimeLeft();
    void mixedFolderOfTextsAndDocuments();
    void failedDocumentIsCopiedByteForByte_data();
    void failedDocumentIsCopiedByteForByte();
    void sourcesSharingAResultNameAreRefused();

private:
    // Usage errors end before any request: one service serves the whole table.
    StandInProcess usageService;
    bool usageServiceStarted = false;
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
    // The summary speaks of copies only when there are some.
    QCOMPARE(run.out.contains(QStringLiteral("失败的文章已复制到")), copied);
    if (copied)
        QVERIFY2(run.out.contains(QStringLiteral("1 篇失败的文章已复制到")), qPrintable(run.out));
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

void TestBatchCommand::resumeVouchesOnlyForTheResultItWrote() {
    StandInProcess service;
    QVERIFY2(service.start(), qPrintable(service.problem()));
    Workspace work(service);
    QDir(work.in()).mkpath(QStringLiteral("a"));
    QDir(work.in()).mkpath(QStringLiteral("b"));
    const QString a = work.source(QStringLiteral("a/same.txt"), "甲的文章，讲的是春天。");
    const QString b = work.source(QStringLiteral("b/same.txt"), "乙的文章，说的是秋天。");
    const auto convert = [&](const QString &source, const QString &earlier) {
        QStringList arguments{QStringLiteral("--batch"), QStringLiteral("--out"), work.out()};
        if (!earlier.isEmpty())
            arguments << earlier;
        return work.run(arguments << source);
    };
    QCOMPARE(convert(a, QString()).exitCode, kBatchAllConverted);
    const QByteArray aRewrite = readBytes(work.out() + QStringLiteral("/same.txt"));
    QCOMPARE(convert(b, QStringLiteral("--restart")).exitCode, kBatchAllConverted);
    QVERIFY(readBytes(work.out() + QStringLiteral("/same.txt")) != aRewrite);

    // The result there is b's now: a is sent again, not skipped as converted.
    const Outcome resumed = convert(a, QStringLiteral("--resume"));
    QCOMPARE(resumed.exitCode, kBatchAllConverted);
    QVERIFY2(resumed.out.contains(QStringLiteral("[1/1] same.txt    |  转换成功")), qPrintable(resumed.out));
    QCOMPARE(readBytes(work.out() + QStringLiteral("/same.txt")), aRewrite);
    // And now that it is a's again, the same resume has nothing to do.
    QCOMPARE(convert(a, QStringLiteral("--resume")).exitCode, kBatchBadUsage);
}

void TestBatchCommand::aFileNamedTwiceIsSentOnce() {
    StandInProcess service;
    QVERIFY2(service.start(), qPrintable(service.problem()));
    Workspace work(service);
    const QString source = work.source(QStringLiteral("1.txt"), "只该转换一次的文章。");
    const QString link = work.path(QStringLiteral("link"));
    QVERIFY(QFile::link(work.in(), link));
    const Outcome run = work.run({QStringLiteral("--batch"), QStringLiteral("--out"), work.out(), source,
                                  link + QStringLiteral("/1.txt"), link});
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.exitCode, kBatchAllConverted);
    QVERIFY2(run.out.contains(QStringLiteral("[1/1] 1.txt")), qPrintable(run.out));
    QCOMPARE(conversionLines(work.out()), 1);
}

void TestBatchCommand::eachManifestLineFollowsASyncOfItsFile() {
    StandInProcess service;
    // Two converted, two refused for the quota: results and failure copies alike.
    QVERIFY2(service.start({"--guest-quota", "2"}), qPrintable(service.problem()));
    Workspace work(service);
    for (int i = 1; i <= 4; ++i)
        work.source(QStringLiteral("%1.txt").arg(i), QStringLiteral("第%1篇文章。").arg(i).toUtf8());
    const QString log = work.path(QStringLiteral("syncs.log"));
    QProcessEnvironment probe;
    const QString preload = QProcessEnvironment::systemEnvironment().value(QStringLiteral("LD_PRELOAD"));
    // A sanitizer's runtime, when there is one, stays first.
    probe.insert(QStringLiteral("LD_PRELOAD"), (preload.isEmpty() ? QString() : preload + QLatin1Char(' ')) +
                                                   QStringLiteral(MOXU_SYNC_PROBE));
    probe.insert(QStringLiteral("MOXU_SYNC_LOG"), log);
    const Outcome run = work.run(batchArguments(work, {QStringLiteral("--parallel"), QStringLiteral("2")}),
                                 {}, QStringLiteral(MOXU_PROGRAM), probe);
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.exitCode, kBatchSomeFailed);

    struct Sync {
        QByteArray file; // "DEV INODE"
        qint64 size;
    };
    QList<Sync> syncs;
    for (const QByteArray &line : readBytes(log).split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 5)
            syncs.append({fields[1] + ' ' + fields[2], fields[3].toLongLong()});
    }
    const auto fileOf = [](const QString &path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0
                   ? QByteArray::number(qulonglong(info.st_dev)) + ' ' +
                         QByteArray::number(qulonglong(info.st_ino))
                   : QByteArray();
    };
    const QByteArray manifestFile = fileOf(manifestPath(work.out()));
    QVERIFY(!manifestFile.isEmpty());
    // Each line is durable once a sync of the manifest covers it; its file must have been
    // synced whole before that.
    qint64 end = 0;
    int checked = 0;
    for (const QByteArray &line : readBytes(manifestPath(work.out())).split('\n')) {
        end += line.size() + 1;
        const ResultMap entry =
            ResultMap::parse(line.constData(), line.constData() + line.size(), nullptr, false);
        if (!entry.is_object() || !entry.contains("outcome"))
            continue;
        const QString output = QString::fromStdString(entry["output"].get<std::string>());
        QVERIFY2(!output.isEmpty(), line.constData());
        const QByteArray file = fileOf(output);
        const qint64 size = QFileInfo(output).size();
        qsizetype covered = -1;
        for (qsizetype i = 0; i < syncs.size() && covered < 0; ++i)
            if (syncs[i].file == manifestFile && syncs[i].size >= end)
                covered = i;
        QVERIFY2(covered >= 0, line.constData());
        bool synced = false;
        for (qsizetype i = 0; i < covered; ++i)
            synced = synced || (syncs[i].file == file && syncs[i].size == size);
        QVERIFY2(synced, line.constData());
        ++checked;
    }
    QCOMPARE(checked, 4);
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
    for (const char *score : {"-1", "101", "high"})
        QTest::newRow(qPrintable(QStringLiteral("--min-originality %1").arg(QLatin1String(score))))
            << QStringList{"--batch", "--out", "{out}", "--min-originality", QLatin1String(score), "{in}"}
            << QStringLiteral("--min-originality is 0 to 100");
    QTest::newRow("--max-rounds 6") << QStringList{"--batch", "--out", "{out}", "--max-rounds", "6", "{in}"}
                                    << QStringLiteral("--max-rounds is 0 to 5");
    QTest::newRow("--max-rounds with --detect")
        << QStringList{"--detect", "--max-rounds", "1", "--out", "{out}", "{in}"}
        << QStringLiteral("--max-rounds does not go with --detect");
    QTest::newRow("the check without a login")
        << QStringList{"--batch", "--min-originality", "80", "--out", "{out}", "{in}/a.md"}
        << QStringLiteral("--min-originality needs a login");
    QTest::newRow("resume and restart")
        << QStringList{"--batch", "--out", "{out}", "--resume", "--restart", "{in}"}
        << QStringLiteral("--restart");
    QTest::newRow("missing input") << QStringList{"--batch", "--out", "{out}", "{in}/nothing.txt"}
                                   << QStringLiteral("nothing.txt");
    QTest::newRow("empty folder") << QStringList{"--batch", "--out", "{out}", "{in}"}
                                  << QStringLiteral("no .txt or .docx files");
    QTest::newRow("output is the source folder")
        << QStringList{"--batch", "--out", "{in}", "{in}/a.md"} << QStringLiteral("holds sources");
    QTest::newRow("a password on the command line")
        << QStringList{"--batch", "--out", "{out}", "--user", "demo", "--password", "x", "{in}"}
        << QStringLiteral("never taken from the command line");
    QTest::newRow("--password-stdin without --user")
        << QStringList{"--batch", "--out", "{out}", "--password-stdin", "{in}"}
        << QStringLiteral("goes with --user");
    // Standard input is a pipe here, so no prompt can be typed into.
    QTest::newRow("--user with no password to be had")
        << QStringList{"--batch", "--out", "{out}", "--user", "demo", "{in}/a.md"}
        << QStringLiteral("set MOXU_PASSWORD or give --password-stdin");
    QTest::newRow("--batch and --detect") << QStringList{"--batch", "--detect", "--out", "{out}", "{in}"}
                                          << QStringLiteral("give one of --batch and --detect");
    QTest::newRow("--split with --batch")
        << QStringList{"--batch", "--split", "punct", "--out", "{out}", "{in}"}
        << QStringLiteral("--split does not go with --batch");
    QTest::newRow("--channel with --detect")
        << QStringList{"--detect", "--channel", "Ai2", "--out", "{out}", "{in}"}
        << QStringLiteral("--channel does not go with --detect");
    for (const char *split : {"width:0", "width:100", "words"})
        QTest::newRow(qPrintable(QStringLiteral("--split %1").arg(QLatin1String(split))))
            << QStringList{"--detect", "--split", QLatin1String(split), "--out", "{out}", "{in}"}
            << QStringLiteral("--split is punct or width:N");
    QTest::newRow("--detect without a login") << QStringList{"--detect", "--out", "{out}", "{in}/a.md"}
                                              << QStringLiteral("detection needs a login");
    QTest::newRow("--detect with two sources of one title")
        << QStringList{"--detect", "--out", "{out}", "{in}/a.md", "{in}/sub/a.md"}
        << QStringLiteral("two sources share a title");
    QTest::newRow("two sources of one name, each named")
        << QStringList{"--batch", "--out", "{out}", "{in}/a.md", "{in}/sub/a.md"}
        << QStringLiteral("/in/a.md, ") + QStringLiteral("{in}/sub/a.md");
}

void TestBatchCommand::badUsageExitsTwo() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    if (!usageServiceStarted) {
        QVERIFY2(usageService.start(), qPrintable(usageService.problem()));
        usageServiceStarted = true;
    }
    Workspace work(usageService);
    // Not a .txt: the folder stays empty for a folder input, and a named file is taken as it is.
    work.source(QStringLiteral("a.md"), "一篇文章");
    QDir(work.in()).mkpath(QStringLiteral("sub"));
    work.source(QStringLiteral("sub/a.md"), "同名的另一篇");
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("{in}"), work.in()).replace(QStringLiteral("{out}"), work.out());
    message.replace(QStringLiteral("{in}"), work.in());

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
    const QString password = demoPassword(service);
    QVERIFY(!password.isEmpty());
    Workspace work(service);
    writeBytes(work.path(QStringLiteral("userinfo.ini")),
               QStringLiteral("{'usr': {'username': 'demo', 'password': '%1'}}")
                   .arg(rightPassword ? password : QStringLiteral("wrong"))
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

void TestBatchCommand::jsonGivesOneObjectPerFile() {
    StandInProcess service;
    // A guest may convert two: the third file sent is refused and copied.
    QVERIFY2(service.start({"--guest-quota", "2"}), qPrintable(service.problem()));
    Workspace work(service);
    work.source(QStringLiteral("1.txt"), "第一篇。");
    work.source(QStringLiteral("2.txt"), QString(5001, QChar(0x5b57)).toUtf8());
    work.source(QStringLiteral("3.txt"), "第三篇。");
    work.source(QStringLiteral("4.txt"), "第四篇。");
    const QStringList arguments{QStringLiteral("--batch"), QStringLiteral("--json"),
                                QStringLiteral("--out=") + work.out(), work.in()};

    const Outcome first = work.run(arguments);
    QVERIFY2(!first.crashed, qPrintable(first.err));
    QCOMPARE(first.exitCode, kBatchSomeFailed);
    const QList<QJsonObject> lines = jsonLines(first.rawOut);
    QCOMPARE(lines.size(), 5);
    const QString copies = failureFolderPath(work.out());
    struct Expected {
        const char *outcome;
        QString state;
        QString output;
        QString copy;
    };
    const QList<Expected> expected{
        {"converted", QStringLiteral("转换成功"), work.out() + "/1.txt", QString()},
        {"failed", QStringLiteral("文章大小超过限制"), QString(), QString()},
        {"converted", QStringLiteral("转换成功"), work.out() + "/3.txt", QString()},
        {"failed", QStringLiteral("今日免费转换次数已用完，请登录后继续使用"), QString(), copies + "/4.txt"}};
    for (int i = 0; i < expected.size(); ++i) {
        const QJsonObject &line = lines.at(i);
        const QString name = QStringLiteral("%1.txt").arg(i + 1);
        QCOMPARE(line.value("index").toInt(), i + 1);
        QCOMPARE(line.value("source").toString(), work.in() + QLatin1Char('/') + name);
        QCOMPARE(line.value("title").toString(), name);
        QCOMPARE(line.value("outcome").toString(), QLatin1String(expected.at(i).outcome));
        QCOMPARE(line.value("state").toString(), expected.at(i).state);
        QCOMPARE(line.value("output").toString(), expected.at(i).output);
        QCOMPARE(line.value("output").isNull(), expected.at(i).output.isEmpty());
        QCOMPARE(line.value("failure_copy").toString(), expected.at(i).copy);
        QCOMPARE(line.value("failure_copy").isNull(), expected.at(i).copy.isEmpty());
        QVERIFY(line.value("ms").isDouble() && line.value("ms").toDouble() >= 0);
        // What a line names is on disk.
        if (!expected.at(i).output.isEmpty())
            QVERIFY(QFileInfo(expected.at(i).output).isFile());
        if (!expected.at(i).copy.isEmpty())
            QVERIFY(QFileInfo(expected.at(i).copy).isFile());
    }
    const QJsonObject summary = lines.last();
    QCOMPARE(summary.value("summary").toBool(), true);
    QCOMPARE(summary.value("total").toInt(), 4);
    QCOMPARE(summary.value("converted").toInt(), 2);
    QCOMPARE(summary.value("failed").toInt(), 2);
    QCOMPARE(summary.value("skipped").toInt(), 0);
    QCOMPARE(summary.value("stopped").toBool(), false);
    // The human text moved to standard error.
    QVERIFY2(first.err.contains(QStringLiteral("[1/4] 1.txt    |  转换成功")), qPrintable(first.err));
    QVERIFY2(first.err.contains(QStringLiteral("失败 2 篇")), qPrintable(first.err));

    // A resume names the files it skips, under the numbers they had.
    const Outcome resumed = work.run(QStringList{QStringLiteral("--resume")} + arguments);
    QCOMPARE(resumed.exitCode, kBatchSomeFailed);
    const QList<QJsonObject> again = jsonLines(resumed.rawOut);
    QCOMPARE(again.size(), 5);
    QCOMPARE(again.at(0).value("index").toInt(), 1);
    QCOMPARE(again.at(0).value("outcome").toString(), QStringLiteral("skipped"));
    QCOMPARE(again.at(0).value("output").toString(), work.out() + "/1.txt");
    QCOMPARE(again.at(1).value("index").toInt(), 3);
    QCOMPARE(again.at(1).value("outcome").toString(), QStringLiteral("skipped"));
    QCOMPARE(again.at(2).value("index").toInt(), 2);
    QCOMPARE(again.at(3).value("index").toInt(), 4);
    QCOMPARE(again.at(3).value("outcome").toString(), QStringLiteral("failed"));
    QCOMPARE(again.last().value("skipped").toInt(), 2);

    // A document's result is a text file of its name: the line names that file.
    Workspace documents(service);
    QVERIFY(docx_fixtures::writeParagraphs(documents.in() + QStringLiteral("/doc.docx"), {"一篇文档。"}));
    // The guest's two are spent: the demo account converts it.
    RunOptions demo;
    demo.environment.insert(QStringLiteral("MOXU_PASSWORD"), demoPassword(service));
    const Outcome document = documents.run(
        {"--batch", "--json", "--user", "demo", "--out", documents.out(), documents.in()}, demo);
    QCOMPARE(document.exitCode, kBatchAllConverted);
    const QList<QJsonObject> documentLines = jsonLines(document.rawOut);
    QCOMPARE(documentLines.size(), 2);
    QCOMPARE(documentLines.at(0).value("output").toString(), documents.out() + QStringLiteral("/doc.txt"));
    QVERIFY(QFileInfo(documents.out() + QStringLiteral("/doc.txt")).isFile());
}

void TestBatchCommand::dryRunListsAndCountsButSendsNothing() {
    StandInProcess service;
    QVERIFY2(service.start(), qPrintable(service.problem()));
    const QString password = QStringLiteral("dryRun.pw1");
    const QString refused = signUpAccount(service, QStringLiteral("dryrun"), password);
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    Workspace work(service);
    work.source(QStringLiteral("1.txt"), "第一篇。");
    RunOptions options;
    options.environment.insert(QStringLiteral("MOXU_PASSWORD"), password);
    const QStringList login{QStringLiteral("--user"), QStringLiteral("dryrun")};
    QCOMPARE(work.run(batchArguments(work, login), options).exitCode, kBatchAllConverted);
    QCOMPARE(accountPoints(QStringLiteral("dryrun"), password), 19);
    work.source(QStringLiteral("2.txt"), "第二篇。");
    work.source(QStringLiteral("3.txt"), "第三篇。");
    const QByteArray manifest = readBytes(manifestPath(work.out()));

    const Outcome dry =
        work.run(batchArguments(work, login + QStringList{"--resume", "--dry-run", "--json"}), options);
    QVERIFY2(!dry.crashed, qPrintable(dry.err));
    QCOMPARE(dry.exitCode, kBatchAllConverted);
    const QList<QJsonObject> lines = jsonLines(dry.rawOut);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0).value("index").toInt(), 2);
    QCOMPARE(lines.at(0).value("outcome").toString(), QStringLiteral("pending"));
    QCOMPARE(lines.at(1).value("index").toInt(), 3);
    QCOMPARE(lines.at(1).value("outcome").toString(), QStringLiteral("pending"));
    QCOMPARE(lines.at(2).value("index").toInt(), 1);
    QCOMPARE(lines.at(2).value("outcome").toString(), QStringLiteral("skipped"));
    QCOMPARE(lines.at(3).value("dry_run").toBool(), true);
    QCOMPARE(lines.at(3).value("points_needed").toInt(), 2);
    // The account's own figure, after the first run took its point.
    QCOMPARE(lines.at(3).value("points").toInt(), 19);
    QVERIFY2(dry.err.contains(QStringLiteral("预计消耗 2 积分")) &&
                 dry.err.contains(QStringLiteral("可用积分：19")),
             qPrintable(dry.err));
    // Nothing was sent, written or recorded.
    QCOMPARE(accountPoints(QStringLiteral("dryrun"), password), 19);
    QCOMPARE(readBytes(manifestPath(work.out())), manifest);
    QCOMPARE(QDir(work.out()).entryList(QDir::Files), QStringList{"1.txt"});

    // A dry run into a folder that is not there leaves it so.
    const Outcome fresh =
        work.run({"--batch", "--dry-run", "--out", work.path(QStringLiteral("new")), work.in()}, options);
    QCOMPARE(fresh.exitCode, kBatchAllConverted);
    QVERIFY2(fresh.out.contains(QStringLiteral("将转换 3 篇文章")), qPrintable(fresh.out));
    QVERIFY(!QFileInfo::exists(work.path(QStringLiteral("new"))));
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
