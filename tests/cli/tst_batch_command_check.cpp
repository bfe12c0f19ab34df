// moxuai --batch --min-originality N --max-rounds R as a user runs it: the program in its
// own process against the stand-in in another, each result checked at the command line's
// width and improved, then held against a separate detection of the file it wrote.
#include "command_workspace.h"
#include "function/batch_command.h"
#include "function/batch_manifest.h"
#include "function/function_jiance.h"
#include "function/function_zh.h"
#include "function/splitting.h"

namespace {
// Sentences of the stand-in's corpus rate low, rare characters high.
const QString kLifted =
    QStringLiteral("学习是一件非常重要的事情，麒麟踏雪寻梅鹤舞，我们应该努力学习不断提高自己的能力");
const QString kOriginal = QStringLiteral("麒麟踏雪寻梅鹤舞，鸾凤栖梧听松涛，鹦鹉啄苔藓");

// The page's figure for `text` cut at `width`, each piece rated through `session`.
double detectedScore(ServiceSession &session, const QString &text, int width) {
    const QStringList pieces = splitByWidth(text, width);
    double sum = 0;
    for (int row = 0; row < pieces.size(); ++row) {
        const ResultMap reply = readJsonObject(endpoints::detectPiece(session, pieces.at(row), row));
        sum += detection::wholePercentage(reply.at("ycl")).value_or(0);
    }
    endpoints::detectionEnd(session);
    return runningScore(sum, int(pieces.size()));
}
// The stand-in, a workspace holding a weak and an original article, and the demo login.
struct TwoArticles {
    StandInProcess service;
    std::unique_ptr<Workspace> work;
    RunOptions demo;

    bool start() {
        if (!service.start())
            return false;
        work = std::make_unique<Workspace>(service);
        work->source(QStringLiteral("lifted.txt"), kLifted.toUtf8());
        work->source(QStringLiteral("original.txt"), kOriginal.toUtf8());
        demo.environment.insert(QStringLiteral("MOXU_PASSWORD"), demoPassword(service));
        return true;
    }
};
} // namespace

class TestBatchCommandCheck : public QObject {
    Q_OBJECT
private slots:
    void eachResultIsImprovedAndScored();
    void scriptsReadEachScoreFromTheJsonLines();
    void aCheckedResumeTakesTheFilesConvertedUnchecked();
    void aKillMidLoopLeavesEachFileWholeOrAsBefore();
};

void TestBatchCommandCheck::eachResultIsImprovedAndScored() {
    TwoArticles articles;
    QVERIFY2(articles.start(), qPrintable(articles.service.problem()));
    const StandInProcess &service = articles.service;
    const Workspace &work = *articles.work;
    const RunOptions &demo = articles.demo;
    const int minimum = 80, maxRounds = 3;

    const Outcome run = work.run({QStringLiteral("--batch"), QStringLiteral("--user"), QStringLiteral("demo"),
                                  QStringLiteral("--min-originality"), QString::number(minimum),
                                  QStringLiteral("--max-rounds"), QString::number(maxRounds),
                                  QStringLiteral("--out"), work.out(), work.in()},
                                 demo);
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.exitCode, kBatchAllConverted);
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));

    overrideServiceSettings(service.settings());
    ServiceSession other;
    QVERIFY(
        jsonKeyEquals(readJsonObject(endpoints::login(other, QStringLiteral("demo"), demoPassword(service))),
                      "validation", 1));
    const ManifestState manifest = readManifest(work.out());
    QStringList expectedRows{QStringLiteral("file,score,rounds,met")};
    for (const QString &name : {QStringLiteral("lifted.txt"), QStringLiteral("original.txt")}) {
        const QString result = QString::fromUtf8(readBytes(work.out() + QLatin1Char('/') + name));
        QVERIFY2(!result.isEmpty(), qPrintable(name));
        // The command line cuts at the detection page's starting width.
        const double score = detectedScore(other, result, kDefaultDetectWidth);
        const auto entry = manifest.latest.constFind(work.in() + QLatin1Char('/') + name);
        QVERIFY(entry != manifest.latest.constEnd() && entry->originality);
        const OriginalityRecord &record = *entry->originality;
        QCOMPARE(scoreText(record.score), scoreText(score));
        QCOMPARE(record.met, score >= minimum);
        expectedRows << QStringLiteral("%1,%2,%3,%4")
                            .arg(name, scoreText(score))
                            .arg(record.rounds)
                            .arg(record.met ? QStringLiteral("yes") : QStringLiteral("no"));
        QVERIFY2(
            run.out.contains(name + QStringLiteral("    |  ") + function_zh::checkedState(record, minimum)),
            qPrintable(run.out));
        if (name == QStringLiteral("lifted.txt")) {
            // Below the minimum as converted, at it after its rounds, with rounds to spare.
            QVERIFY2(record.met && record.rounds >= 1 && record.rounds < maxRounds, qPrintable(result));
        } else {
            QVERIFY(record.met);
            QCOMPARE(record.rounds, 0);
        }
    }
    QCOMPARE(QString::fromUtf8(readBytes(work.out() + QLatin1Char('/') + kScoresName)),
             expectedRows.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QVERIFY2(run.out.contains(QStringLiteral("转换成功 2 篇，失败 0 篇")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("原创度达到 80% 的 2 篇，未达到的 0 篇")), qPrintable(run.out));

    // A resumed run checks nothing again: the files and their rows stay as they are.
    const QByteArray scores = readBytes(work.out() + QLatin1Char('/') + kScoresName);
    const QByteArray lifted = readBytes(work.out() + QStringLiteral("/lifted.txt"));
    const Outcome resumed =
        work.run({QStringLiteral("--batch"), QStringLiteral("--resume"), QStringLiteral("--user"),
                  QStringLiteral("demo"), QStringLiteral("--min-originality"), QString::number(minimum),
                  QStringLiteral("--out"), work.out(), work.in()},
                 demo);
    QCOMPARE(resumed.exitCode, kBatchBadUsage); // nothing left to do
    QCOMPARE(readBytes(work.out() + QLatin1Char('/') + kScoresName), scores);
    QCOMPARE(readBytes(work.out() + QStringLiteral("/lifted.txt")), lifted);
}

void TestBatchCommandCheck::scriptsReadEachScoreFromTheJsonLines() {
    TwoArticles articles;
    QVERIFY2(articles.start(), qPrintable(articles.service.problem()));
    const Workspace &work = *articles.work;
    const RunOptions &demo = articles.demo;
    // No rounds: the lifted text stays under the minimum, the original one is over it.
    const Outcome run = work.run(
        {QStringLiteral("--batch"), QStringLiteral("--json"), QStringLiteral("--user"),
         QStringLiteral("demo"), QStringLiteral("--min-originality"), QStringLiteral("80"),
         QStringLiteral("--max-rounds"), QStringLiteral("0"), QStringLiteral("--out"), work.out(), work.in()},
        demo);
    QVERIFY2(!run.crashed, qPrintable(run.err));
    // Every file converted, whatever its score: the lines say which met the minimum.
    QCOMPARE(run.exitCode, kBatchAllConverted);
    QVERIFY2(run.err.contains(QStringLiteral("原创度达到 80% 的 1 篇，未达到的 1 篇")), qPrintable(run.err));

    const ManifestState manifest = readManifest(work.out());
    QHash<QString, ResultMap> lines;
    ResultMap summary;
    for (const QString &line : run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const ResultMap object = ResultMap::parse(line.toStdString());
        if (object.contains("summary"))
            summary = object;
        else
            lines.insert(jsonText(object.at("title")), object);
    }
    QCOMPARE(lines.size(), 2);
    for (const QString &name : {QStringLiteral("lifted.txt"), QStringLiteral("original.txt")}) {
        const ResultMap &line = lines.value(name);
        const auto entry = manifest.latest.constFind(work.in() + QLatin1Char('/') + name);
        QVERIFY(entry != manifest.latest.constEnd() && entry->originality);
        QVERIFY(line.at("outcome") == "converted");
        QCOMPARE(line.at("score").get<double>(), entry->originality->score);
        QCOMPARE(line.at("rounds").get<int>(), 0);
        QCOMPARE(line.at("met").get<bool>(), name == QStringLiteral("original.txt"));
    }
    QCOMPARE(summary.at("met").get<int>(), 1);
    QCOMPARE(summary.at("not_met").get<int>(), 1);
}

void TestBatchCommandCheck::aCheckedResumeTakesTheFilesConvertedUnchecked() {
    TwoArticles articles;
    QVERIFY2(articles.start(), qPrintable(articles.service.problem()));
    const Workspace &work = *articles.work;
    const RunOptions &demo = articles.demo;
    const QStringList login{QStringLiteral("--batch"), QStringLiteral("--user"), QStringLiteral("demo"),
                            QStringLiteral("--out"), work.out()};
    const QStringList check{QStringLiteral("--resume"), QStringLiteral("--min-originality"),
                            QStringLiteral("80"), work.in()};
    QCOMPARE(work.run(login + QStringList{work.in()}, demo).exitCode, kBatchAllConverted);
    QVERIFY(!QFileInfo::exists(work.out() + QLatin1Char('/') + kScoresName));

    // Results without a score are not done for a run that checks: it takes them again.
    const Outcome checked = work.run(login + check, demo);
    QCOMPARE(checked.exitCode, kBatchAllConverted);
    QVERIFY2(checked.out.contains(QStringLiteral("原创度达到 80% 的 2 篇")), qPrintable(checked.out));
    const ManifestState manifest = readManifest(work.out());
    for (const QString &name : {QStringLiteral("lifted.txt"), QStringLiteral("original.txt")}) {
        const auto entry = manifest.latest.constFind(work.in() + QLatin1Char('/') + name);
        QVERIFY2(entry != manifest.latest.constEnd() && entry->originality, qPrintable(name));
    }
    QCOMPARE(
        QString::fromUtf8(readBytes(work.out() + QLatin1Char('/') + kScoresName)).count(QLatin1Char('\n')),
        3);
    // Once each has its score, the same resume has nothing left to do.
    QCOMPARE(work.run(login + check, demo).exitCode, kBatchBadUsage);
}

void TestBatchCommandCheck::aKillMidLoopLeavesEachFileWholeOrAsBefore() {
    StandInProcess service;
    QTemporaryDir logs;
    const QString requestLog = logs.filePath(QStringLiteral("requests.jsonl"));
    // Slow ratings: the kill lands while files are still being checked and rewritten.
    QVERIFY2(service.start({QStringLiteral("--fault"), QStringLiteral("/function/ycdjcapi=delay:0.2"),
                            QStringLiteral("--request-log"), requestLog}),
             qPrintable(service.problem()));
    Workspace work(service);
    constexpr int kFiles = 5;
    QStringList sources, texts;
    for (int i = 1; i <= kFiles; ++i) {
        texts << QStringLiteral("第%1篇。").arg(i) + kLifted;
        sources << work.source(QStringLiteral("%1.txt").arg(i), texts.last().toUtf8());
    }
    // The sources whose conversion the stand-in has been sent since the log was emptied.
    const auto sent = [&] {
        QStringList converted;
        for (const QByteArray &line : readBytes(requestLog).split('\n')) {
            if (line.isEmpty())
                continue;
            const ResultMap request = ResultMap::parse(line.toStdString());
            const int at = texts.indexOf(jsonText(request.at("text")));
            if (jsonText(request.at("path")) == QStringLiteral("/function/yjwycapi") && at >= 0)
                converted << sources.at(at);
        }
        return converted;
    };
    RunOptions demo;
    demo.environment.insert(QStringLiteral("MOXU_PASSWORD"), demoPassword(service));
    const QStringList login{QStringLiteral("--batch"), QStringLiteral("--user"), QStringLiteral("demo"),
                            QStringLiteral("--out"), work.out()};

    // An earlier run without the check, on another channel, leaves a result for every file
    // that no conversion of the next run writes.
    QCOMPARE(
        work.run(login + QStringList{QStringLiteral("--channel"), QStringLiteral("Ai4"), work.in()}, demo)
            .exitCode,
        kBatchAllConverted);
    QList<QByteArray> before;
    for (int i = 1; i <= kFiles; ++i)
        before << readBytes(work.out() + QStringLiteral("/%1.txt").arg(i));
    QVERIFY(QFile::resize(requestLog, 0));

    // Killed once a file is done and another has been sent after it.
    RunOptions killing = demo;
    killing.watch = [&](QProcess &, const QByteArray &out, const QByteArray &) {
        const int done = QString::fromUtf8(out).count(QStringLiteral("转换成功 · 原创度"));
        return done > 0 && sent().size() > done + 1;
    };
    const Outcome killed = work.run(
        login + QStringList{QStringLiteral("--restart"), QStringLiteral("--parallel"), QStringLiteral("2"),
                            QStringLiteral("--min-originality"), QStringLiteral("95"),
                            QStringLiteral("--max-rounds"), QStringLiteral("3"), work.in()},
        killing);
    QVERIFY(killed.crashed);

    const ManifestState manifest = readManifest(work.out());
    QVERIFY(!manifest.lastRunEnded);
    const QStringList vouched = alreadyConverted(manifest, sources);
    QStringList checked;
    for (int i = 0; i < kFiles; ++i) {
        const QString &source = sources.at(i);
        const auto entry = manifest.latest.constFind(source);
        const bool recorded = entry != manifest.latest.constEnd() && entry->run == manifest.lastRun;
        if (recorded) {
            // Its last whole result, the one its manifest line vouches for, with its score.
            QVERIFY2(entry->outcome == BatchOutcome::Converted && entry->originality, qPrintable(source));
            QVERIFY2(vouched.contains(source), qPrintable(source));
            checked << QFileInfo(source).fileName();
        } else {
            QCOMPARE(readBytes(work.out() + QStringLiteral("/%1.txt").arg(i + 1)), before.at(i));
        }
    }
    QVERIFY2(!checked.isEmpty() && checked.size() < kFiles, qPrintable(checked.join(' ')));
    // And one was caught mid-loop: converted again, yet its earlier result is untouched.
    bool caught = false;
    for (const QString &source : sent())
        caught = caught || !checked.contains(QFileInfo(source).fileName());
    QVERIFY(caught);
    // scores.csv names only files whose check was recorded; a kill between a manifest
    // line and the table after it may leave that file out, until the next run.
    const auto scoredFiles = [&] {
        QStringList rows = QString::fromUtf8(readBytes(work.out() + QLatin1Char('/') + kScoresName))
                               .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList named;
        if (!rows.isEmpty() && rows.takeFirst() == QStringLiteral("file,score,rounds,met"))
            for (const QString &row : rows)
                named << row.section(QLatin1Char(','), 0, 0);
        return named;
    };
    for (const QString &name : scoredFiles())
        QVERIFY2(checked.contains(name), qPrintable(name));
    // The next run into the folder makes the table from the manifest before anything else.
    BatchRunRecorder next(work.out(), {sources.first()});
    QString error;
    QVERIFY2(next.begin(&error), qPrintable(error));
    QCOMPARE(scoredFiles(), checked);
}

QTEST_GUILESS_MAIN(TestBatchCommandCheck)
#include "tst_batch_command_check.moc"
