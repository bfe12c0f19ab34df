// The manifest of batch runs: what reading it makes of torn and foreign lines, which
// files count as converted before, which failures a retry takes, and how a run's
// reports become entries.
#include "function/batch_files.h"
#include "function/batch_manifest.h"
#include "function/function_zh.h"
#include "function/text_file.h"
#include "function/utf8.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
void appendRaw(const QString &folder, const QByteArray &bytes) {
    QFile file(manifestPath(folder));
    QVERIFY(file.open(QIODevice::Append));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

ManifestEntry entry(int run, const QString &source, BatchOutcome outcome, const QString &output) {
    ManifestEntry e;
    e.run = run;
    e.source = source;
    e.stamp = stampOf(source);
    e.outcome = outcome;
    e.reason = outcome == BatchOutcome::Converted ? function_zh::kStateConverted : function_zh::kStateFailed;
    e.output = output;
    if (!output.isEmpty())
        e.written = identityOf(output);
    return e;
}
} // namespace

class TestBatchManifest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void tornAndForeignLinesArePassedOver();
    void aLineAfterATornOneSurvives();
    void convertedBeforeNeedsTheSameSourceAndItsResult();
    void retryTakesTheLastRunsFailuresNotConvertedSince();
    void outcomesBecomeEntries();
    void aCopyReplacedByAnotherSourceStays();
    void onlyARunThatHandledEveryFileEnds();
    void aScoresTableLeftBehindIsMadeAgain();

private:
    std::unique_ptr<QTemporaryDir> dir;
    QString out;
    QString source(const QString &title, const QString &text);
};

void TestBatchManifest::init() {
    dir = std::make_unique<QTemporaryDir>();
    QDir(dir->path()).mkdir(QStringLiteral("in"));
    QDir(dir->path()).mkdir(QStringLiteral("out"));
    out = dir->path() + QStringLiteral("/out");
}

QString TestBatchManifest::source(const QString &title, const QString &text) {
    const QString path = dir->path() + QStringLiteral("/in/") + title;
    if (!saveTextFile(path, text, nullptr))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestBatchManifest::tornAndForeignLinesArePassedOver() {
    const QString a = source(QStringLiteral("a.txt"), QStringLiteral("甲"));
    const QString b = source(QStringLiteral("b.txt"), QStringLiteral("乙"));
    ManifestWriter writer(out);
    QVERIFY(writer.beginRun(1, 2, nullptr));
    QVERIFY(writer.append(entry(1, a, BatchOutcome::Failed, QString()), nullptr));
    appendRaw(out, "not json\n{\"run\":1,\"source\":\"x\"}\n[1,2]\n");
    // Cut short by a kill: a whole object, but no line feed after it.
    QByteArray torn = QByteArray::fromStdString(ResultMap{
        {"run", 1},
        {"source", qstringToUtf8(b)},
        {"size", 3},
        {"mtime", 0},
        {"outcome", "failed"},
        {"reason", "转换失败"},
        {"output", ""}}.dump());
    appendRaw(out, torn);

    const ManifestState state = readManifest(out);
    QCOMPARE(state.lastRun, 1);
    QCOMPARE(state.latest.keys(), QStringList{a});
    QCOMPARE(state.lastRunFailures, QStringList{a});
    QCOMPARE(readManifest(dir->path() + QStringLiteral("/missing")).lastRun, 0);
}

void TestBatchManifest::aLineAfterATornOneSurvives() {
    const QString a = source(QStringLiteral("a.txt"), QStringLiteral("甲"));
    ManifestWriter writer(out);
    QVERIFY(writer.beginRun(1, 1, nullptr));
    appendRaw(out, "{\"run\":1,\"sour");
    QVERIFY(writer.append(entry(1, a, BatchOutcome::Failed, QString()), nullptr));
    QCOMPARE(readManifest(out).lastRunFailures, QStringList{a});
}

void TestBatchManifest::convertedBeforeNeedsTheSameSourceAndItsResult() {
    const QString same = source(QStringLiteral("same.txt"), QStringLiteral("不变"));
    const QString grown = source(QStringLiteral("grown.txt"), QStringLiteral("会变长"));
    const QString touched = source(QStringLiteral("touched.txt"), QStringLiteral("时间变了"));
    const QString gone = source(QStringLiteral("gone.txt"), QStringLiteral("结果被删"));
    const QString replaced = source(QStringLiteral("replaced.txt"), QStringLiteral("结果被换"));
    const QString old = source(QStringLiteral("old.txt"), QStringLiteral("旧版记录"));
    const QString failed = source(QStringLiteral("failed.txt"), QStringLiteral("失败过"));
    const QString never = source(QStringLiteral("never.txt"), QStringLiteral("没转换过"));
    ManifestWriter writer(out);
    QVERIFY(writer.beginRun(1, 5, nullptr));
    for (const QString &path : {same, grown, touched, gone, replaced}) {
        QVERIFY(saveTextFile(joinPath(out, fileTitle(path)), QStringLiteral("结果"), nullptr));
        QVERIFY(
            writer.append(entry(1, path, BatchOutcome::Converted, joinPath(out, fileTitle(path))), nullptr));
    }
    // Another run's result of the same name and length took its place.
    QVERIFY(saveTextFile(joinPath(out, QStringLiteral("replaced.txt")), QStringLiteral("别人"), nullptr));
    // A line of an older version names its result but not what it was.
    QVERIFY(saveTextFile(joinPath(out, QStringLiteral("old.txt")), QStringLiteral("结果"), nullptr));
    ManifestEntry oldLine = entry(1, old, BatchOutcome::Converted, joinPath(out, QStringLiteral("old.txt")));
    oldLine.written = {};
    QVERIFY(writer.append(oldLine, nullptr));
    QVERIFY(writer.append(entry(1, failed, BatchOutcome::Failed, QString()), nullptr));
    QVERIFY(saveTextFile(grown, QStringLiteral("会变长，长了"), nullptr));
    QFile touchedFile(touched);
    QVERIFY(touchedFile.open(QIODevice::ReadWrite));
    QVERIFY(touchedFile.setFileTime(touchedFile.fileTime(QFileDevice::FileModificationTime).addSecs(-60),
                                    QFileDevice::FileModificationTime));
    touchedFile.close();
    QVERIFY(QFile::remove(joinPath(out, QStringLiteral("gone.txt"))));

    QCOMPARE(alreadyConverted(readManifest(out), {never, failed, gone, touched, grown, replaced, old, same}),
             QStringList{same});
}

void TestBatchManifest::retryTakesTheLastRunsFailuresNotConvertedSince() {
    const QString a = source(QStringLiteral("a.txt"), QStringLiteral("甲"));
    const QString b = source(QStringLiteral("b.txt"), QStringLiteral("乙"));
    const QString c = source(QStringLiteral("c.txt"), QStringLiteral("丙"));
    ManifestWriter writer(out);
    QVERIFY(writer.beginRun(1, 2, nullptr));
    QVERIFY(writer.append(entry(1, a, BatchOutcome::Failed, QString()), nullptr));
    QVERIFY(writer.append(entry(1, c, BatchOutcome::Failed, QString()), nullptr));
    QCOMPARE(filesToRetry(readManifest(out)), (QStringList{a, c}));

    // A later run that failed nothing leaves nothing to retry, even if older failures stand.
    QVERIFY(writer.beginRun(2, 1, nullptr));
    QVERIFY(writer.append(entry(2, b, BatchOutcome::Converted, QString()), nullptr));
    QCOMPARE(filesToRetry(readManifest(out)), QStringList());

    // Begun and killed before any outcome: no failures either.
    QVERIFY(writer.beginRun(3, 2, nullptr));
    QCOMPARE(filesToRetry(readManifest(out)), QStringList());

    QVERIFY(writer.beginRun(4, 2, nullptr));
    QVERIFY(writer.append(entry(4, b, BatchOutcome::Failed, QString()), nullptr));
    QVERIFY(writer.append(entry(4, b, BatchOutcome::Converted, QString()), nullptr));
    QVERIFY(writer.append(entry(4, a, BatchOutcome::Failed, QString()), nullptr));
    QCOMPARE(filesToRetry(readManifest(out)), QStringList{a});
}

void TestBatchManifest::outcomesBecomeEntries() {
    const QString a = source(QStringLiteral("a.txt"), QStringLiteral("甲"));
    const QString b = source(QStringLiteral("b.txt"), QStringLiteral("乙"));
    const QString c = source(QStringLiteral("c.txt"), QStringLiteral("丙"));
    const QString skipped = source(QStringLiteral("s.txt"), QStringLiteral("早已转换"));
    const QString aCopy = joinPath(failureFolderPath(out), QStringLiteral("a.txt"));
    const QString cCopy = joinPath(failureFolderPath(out), QStringLiteral("c.txt"));
    // An earlier run left a failure copy of a; this run converts a, so the copy goes.
    QVERIFY(writeFailureCopy(out, QStringLiteral("a.txt"), QStringLiteral("甲"), nullptr));
    ManifestWriter earlier(out);
    QVERIFY(earlier.beginRun(1, 1, nullptr));
    QVERIFY(earlier.append(entry(1, a, BatchOutcome::Failed, aCopy), nullptr));

    BatchRunRecorder recorder(out, {a, b, c}, {skipped});
    QVERIFY(recorder.begin(nullptr));
    QVERIFY(saveTextFile(joinPath(out, QStringLiteral("a.txt")), QStringLiteral("结果"), nullptr));
    QVERIFY(recorder.record(0, BatchOutcome::Converted, function_zh::kStateConverted,
                            joinPath(out, QStringLiteral("a.txt")), nullptr));
    QVERIFY(!recorder.hadFailures());
    QVERIFY(recorder.record(1, BatchOutcome::Failed, function_zh::kStateTimedOut, QString(), nullptr));
    // The service's message may read like a success; the outcome says what it was.
    QVERIFY(writeFailureCopy(out, QStringLiteral("c.txt"), QStringLiteral("丙"), nullptr));
    QVERIFY(recorder.record(2, BatchOutcome::Failed, function_zh::kStateConverted, cCopy, nullptr));
    QVERIFY(recorder.hadFailures());

    QVERIFY(!QFile::exists(aCopy));
    const ManifestState state = readManifest(out);
    QCOMPARE(state.lastRun, 2);
    QCOMPARE(state.lastRunFailures, (QStringList{b, c}));
    QCOMPARE(state.latest[a].outcome, BatchOutcome::Converted);
    QCOMPARE(state.latest[a].output, joinPath(out, QStringLiteral("a.txt")));
    QCOMPARE(state.latest[a].written, identityOf(joinPath(out, QStringLiteral("a.txt"))));
    QCOMPARE(state.latest[b].reason, function_zh::kStateTimedOut);
    QCOMPARE(state.latest[b].output, QString());
    QCOMPARE(state.latest[c].outcome, BatchOutcome::Failed);
    QCOMPARE(state.latest[c].output, cCopy);
    QVERIFY(!state.latest.contains(skipped));
    QCOMPARE(alreadyConverted(state, {a, b, c}), QStringList{a});
}

void TestBatchManifest::aCopyReplacedByAnotherSourceStays() {
    QDir(dir->path()).mkdir(QStringLiteral("other"));
    const QString a = source(QStringLiteral("same.txt"), QStringLiteral("甲的原文"));
    const QString b = dir->path() + QStringLiteral("/other/same.txt");
    QVERIFY(saveTextFile(b, QStringLiteral("乙的原文"), nullptr));
    const QString copy = joinPath(failureFolderPath(out), QStringLiteral("same.txt"));
    const auto failOnce = [&](const QString &path, const QString &text) {
        BatchRunRecorder recorder(out, {path});
        QVERIFY(recorder.begin(nullptr));
        QVERIFY(writeFailureCopy(out, QStringLiteral("same.txt"), text, nullptr));
        QVERIFY(recorder.record(0, BatchOutcome::Failed, function_zh::kStateFailed, copy, nullptr));
    };
    failOnce(a, QStringLiteral("甲的原文"));
    failOnce(b, QStringLiteral("乙的原文"));

    BatchRunRecorder recorder(out, {a});
    QVERIFY(recorder.begin(nullptr));
    QVERIFY(saveTextFile(joinPath(out, QStringLiteral("same.txt")), QStringLiteral("甲的改写"), nullptr));
    QVERIFY(recorder.record(0, BatchOutcome::Converted, function_zh::kStateConverted,
                            joinPath(out, QStringLiteral("same.txt")), nullptr));
    QFile kept(copy);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(kept.readAll()), QStringLiteral("乙的原文"));
    QCOMPARE(filesToRetry(readManifest(out)), QStringList());
}

void TestBatchManifest::onlyARunThatHandledEveryFileEnds() {
    const QString a = source(QStringLiteral("a.txt"), QStringLiteral("甲"));
    BatchRunRecorder first(out, {a});
    QVERIFY(first.begin(nullptr));
    QVERIFY(!readManifest(out).lastRunEnded);
    QVERIFY(first.record(0, BatchOutcome::Failed, function_zh::kStateTimedOut, QString(), nullptr));
    QVERIFY(first.end(nullptr));
    QVERIFY(readManifest(out).lastRunEnded);
    // A later run cut short is the last run, and it has not ended.
    BatchRunRecorder second(out, {a});
    QVERIFY(second.begin(nullptr));
    const ManifestState state = readManifest(out);
    QCOMPARE(state.lastRun, 2);
    QVERIFY(!state.lastRunEnded);
}

// As a kill between a manifest line and the table after it leaves them.
void TestBatchManifest::aScoresTableLeftBehindIsMadeAgain() {
    const QString a = source(QStringLiteral("a.txt"), QStringLiteral("甲"));
    const QString result = out + QStringLiteral("/a.txt");
    {
        QFile file(result);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("甲改写") > 0);
    }
    BatchRunRecorder first(out, {a});
    QVERIFY(first.begin(nullptr));
    QVERIFY(first.record({{0, BatchOutcome::Converted, function_zh::kStateConverted, result,
                           OriginalityRecord{81.3, 1, true}}},
                         nullptr));
    const QString table = out + QLatin1Char('/') + kScoresName;
    const QByteArray whole = QFile(table).exists() ? [&] {
        QFile file(table);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }()
                                                   : QByteArray();
    QVERIFY(whole.contains("a.txt,81.3,1,yes"));
    {
        QFile file(table);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                file.write("file,score,rounds,met\n") > 0);
    }
    BatchRunRecorder next(out, {a});
    QVERIFY(next.begin(nullptr));
    QFile file(table);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), whole);
}

QTEST_GUILESS_MAIN(TestBatchManifest)
#include "tst_batch_manifest.moc"
