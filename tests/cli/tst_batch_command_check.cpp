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
} // namespace

class TestBatchCommandCheck : public QObject {
    Q_OBJECT
private slots:
    void eachResultIsImprovedAndScored();
};

void TestBatchCommandCheck::eachResultIsImprovedAndScored() {
    StandInProcess service;
    QVERIFY2(service.start(), qPrintable(service.problem()));
    Workspace work(service);
    work.source(QStringLiteral("lifted.txt"), kLifted.toUtf8());
    work.source(QStringLiteral("original.txt"), kOriginal.toUtf8());
    const int minimum = 80, maxRounds = 3;
    RunOptions demo;
    demo.environment.insert(QStringLiteral("MOXU_PASSWORD"), demoPassword(service));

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

QTEST_GUILESS_MAIN(TestBatchCommandCheck)
#include "tst_batch_command_check.moc"
