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
    return e;
}

ResultMap fileReport(int number, const QString &state) {
    return {
        {"code", 100}, {"title", ""}, {"file_num", number}, {"jindu", 0.0}, {"state", qstringToUtf8(state)}};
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
    void reportsBecomeEntriesInTheOrderOfTheFiles();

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
    const QString failed = source(QStringLiteral("failed.txt"), QStringLiteral("失败过"));
    const QString never = source(QStringLiteral("never.txt"), QStringLiteral("没转换过"));
    ManifestWriter writer(out);
    QVERIFY(writer.beginRun(1, 5, nullptr));
    for (const QString &path : {same, grown, touched, gone}) {
        QVERIFY(saveTextFile(joinPath(out, fileTitle(path)), QStringLiteral("结果"), nullptr));
        QVERIFY(
            writer.append(entry(1, path, BatchOutcome::Converted, joinPath(out, fileTitle(path))), nullptr));
    }
    QVERIFY(writer.append(entry(1, failed, BatchOutcome::Failed, QString()), nullptr));
    QVERIFY(saveTextFile(grown, QStringLiteral("会变长，长了"), nullptr));
    QFile touchedFile(touched);
    QVERIFY(touchedFile.open(QIODevice::ReadWrite));
    QVERIFY(touchedFile.setFileTime(touchedFile.fileTime(QFileDevice::FileModificationTime).addSecs(-60),
                                    QFileDevice::FileModificationTime));
    touchedFile.close();
    QVERIFY(QFile::remove(joinPath(out, QStringLiteral("gone.txt"))));

    QCOMPARE(alreadyConverted(readManifest(out), {never, failed, gone, touched, grown, same}),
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

void TestBatchManifest::reportsBecomeEntriesInTheOrderOfTheFiles() {
    const QString a = source(QStringLiteral("a.txt"), QStringLiteral("甲"));
    const QString b = source(QStringLiteral("b.txt"), QStringLiteral("乙"));
    const QString c = source(QStringLiteral("c.txt"), QStringLiteral("丙"));
    const QString d = source(QStringLiteral("d.txt"), QStringLiteral("丁"));
    // An earlier run left a failure copy of a; this run converts a, so the copy goes.
    QVERIFY(writeFailureCopy(out, QStringLiteral("a.txt"), QStringLiteral("甲"), nullptr));
    ManifestWriter earlier(out);
    QVERIFY(earlier.beginRun(1, 1, nullptr));
    QVERIFY(earlier.append(
        entry(1, a, BatchOutcome::Failed, joinPath(failureFolderPath(out), QStringLiteral("a.txt"))),
        nullptr));

    BatchRunRecorder recorder(out, {a, b, c, d});
    QVERIFY(recorder.begin(nullptr));
    QVERIFY(saveTextFile(joinPath(out, QStringLiteral("a.txt")), QStringLiteral("结果"), nullptr));
    QVERIFY(recorder.record(fileReport(1, function_zh::kStateConverted), nullptr));
    QVERIFY(recorder.record(fileReport(2, function_zh::kStateTimedOut), nullptr));
    // A failure report carries no number: it is the next file's.
    QVERIFY(writeFailureCopy(out, QStringLiteral("c.txt"), QStringLiteral("丙"), nullptr));
    QVERIFY(recorder.record(ResultMap{{"code", 500}, {"msg", "服务器内部错误"}}, nullptr));
    QVERIFY(recorder.record(ResultMap{{"code", 0}, {"msg", "批量转换结束"}}, nullptr));
    QVERIFY(recorder.hadFailures());

    QVERIFY(!QFile::exists(joinPath(failureFolderPath(out), QStringLiteral("a.txt"))));
    const ManifestState state = readManifest(out);
    QCOMPARE(state.lastRun, 2);
    QCOMPARE(state.lastRunFailures, (QStringList{b, c}));
    QCOMPARE(state.latest[a].outcome, BatchOutcome::Converted);
    QCOMPARE(state.latest[a].output, joinPath(out, QStringLiteral("a.txt")));
    QCOMPARE(state.latest[b].reason, function_zh::kStateTimedOut);
    QCOMPARE(state.latest[b].output, QString());
    QCOMPARE(state.latest[c].reason, QStringLiteral("服务器内部错误"));
    QCOMPARE(state.latest[c].output, joinPath(failureFolderPath(out), QStringLiteral("c.txt")));
    QVERIFY(!state.latest.contains(d));
    QCOMPARE(alreadyConverted(state, {a, b, c, d}), QStringList{a});
}

QTEST_GUILESS_MAIN(TestBatchManifest)
#include "tst_batch_manifest.moc"
