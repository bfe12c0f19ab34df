// A batch run killed (SIGKILL) with a file in flight, then resumed, then its failures
// retried, each in its own process against one fake service: every source ends with
// exactly one whole result or failure copy, a file changed meanwhile is sent again,
// and each later run sends exactly the files it should.
#include "function/batch_files.h"
#include "function/batch_manifest.h"
#include "function/mapping_literal.h"
#include "function/text_file.h"
#include "function/utf8.h"
#include "support/fake_service.h"
#include "support/form_fields.h"
#include "support/harness_environment.h"
#include "support/timing.h"

#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {
const QString kConversion = QStringLiteral("/function/yjwycapi");

QString sentContent(const RecordedRequest &request) {
    return jsonText(
        readMappingLiteral(formFields(request.body).value(QStringLiteral("dict_data")))["content"]);
}

QString rewriteOf(const QString &text) {
    return QStringLiteral("改写：") + text;
}

FakeReply success(const QString &text) {
    const ResultMap map = {{"code", 200},
                           {"msg", "转换成功"},
                           {"data", {{"y_content", "原文"}, {"n_content", qstringToUtf8(rewriteOf(text))}}}};
    return FakeReply::json(QByteArray::fromStdString(map.dump()));
}

// Result files and copies hold UTF-8 with the platform's line ends; these texts have none.
QByteArray utf8Bytes(const QString &text) {
    return QByteArray::fromStdString(qstringToUtf8(text));
}

QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int outcomeLines(const QString &folder) {
    int count = 0;
    for (const QByteArray &line : fileBytes(manifestPath(folder)).split('\n'))
        if (line.contains("\"outcome\""))
            ++count;
    return count;
}
} // namespace

class TestBatchKill : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedRunResumesAndRetriesWithoutDoubles();

private:
    struct Run {
        QByteArray output;
        QList<RecordedRequest> sent;
    };
    // Runs the harness to its end, or kills it once `killWhen` holds.
    Run runHarness(const QStringList &arguments, const std::function<bool()> &killWhen = {});
    QStringList sentTexts(const Run &run) const;

    std::unique_ptr<FakeService> service;
    QTemporaryDir work;
    QMutex lock;
    QMap<QString, FakeReply> replies; // by text; the rest succeed
};

void TestBatchKill::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
    service->setReply(QStringLiteral("/guiapi/gui_update"),
                      FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
    service->setHandler(kConversion, [this](const RecordedRequest &request) {
        const QString text = sentContent(request);
        QMutexLocker guard(&lock);
        return replies.value(text, success(text));
    });
    QDir(work.path()).mkpath(QStringLiteral("run/info"));
}

TestBatchKill::Run TestBatchKill::runHarness(const QStringList &arguments,
                                             const std::function<bool()> &killWhen) {
    service->clearRequests();
    QProcess harness;
    harness.setProgram(QStringLiteral(MOXU_BATCH_HARNESS));
    harness.setArguments(QStringList{service->baseUrl(), service->caFile()} + arguments);
    harness.setProcessEnvironment(harnessEnvironment());
    harness.setWorkingDirectory(work.path() + QStringLiteral("/run"));
    harness.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Run run;
    harness.start();
    if (!harness.waitForStarted(kMustHappenMs))
        return run;
    const bool ended = QTest::qWaitFor(
        [&] {
            run.output += harness.readAllStandardOutput();
            if (killWhen && killWhen()) {
                ::kill(pid_t(harness.processId()), SIGKILL);
                return true;
            }
            return harness.state() == QProcess::NotRunning;
        },
        kMustHappenMs);
    if (!ended)
        harness.kill();
    harness.waitForFinished(kMustHappenMs);
    run.output += harness.readAllStandardOutput();
    run.sent = service->requestsTo(kConversion);
    return run;
}

QStringList TestBatchKill::sentTexts(const Run &run) const {
    QStringList texts;
    for (const RecordedRequest &request : run.sent)
        texts << sentContent(request);
    return texts;
}

void TestBatchKill::killedRunResumesAndRetriesWithoutDoubles() {
    QDir(work.path()).mkpath(QStringLiteral("in"));
    QDir(work.path()).mkpath(QStringLiteral("out"));
    const QString out = work.path() + QStringLiteral("/out");
    QStringList paths, texts;
    for (int i = 1; i <= 6; ++i) {
        texts << QStringLiteral("第%1篇文章的原文。").arg(i);
        paths << work.path() + QStringLiteral("/in/%1.txt").arg(i);
        QVERIFY(saveTextFile(paths.last(), texts.last(), nullptr));
    }
    {
        QMutexLocker guard(&lock);
        replies[texts[1]] = FakeReply::json(R"({"code": 405, "msg": "积分不足"})");
        replies[texts[4]] = FakeReply::text("<html>oops</html>", "text/html", 500);
        // The fourth file is in flight when the program dies.
        replies[texts[3]] = FakeReply::never();
    }

    // Killed once the first three outcomes are in the manifest and the fourth file is sent.
    const Run first =
        runHarness(QStringList{QStringLiteral("start"), QStringLiteral("none"), out} + paths,
                   [&] { return service->requestsTo(kConversion).size() == 4 && outcomeLines(out) == 3; });
    QCOMPARE(sentTexts(first), texts.mid(0, 4));
    QVERIFY2(!first.output.contains("end"), first.output.constData());
    QCOMPARE(fileBytes(out + QStringLiteral("/1.txt")), utf8Bytes(rewriteOf(texts[0])));
    QVERIFY(!QFile::exists(out + QStringLiteral("/4.txt")));

    // The first file changes meanwhile; the fourth now gets its answer.
    texts[0] = QStringLiteral("第1篇文章改过了，更长一些。");
    QVERIFY(saveTextFile(paths[0], texts[0], nullptr));
    {
        QMutexLocker guard(&lock);
        replies.remove(texts[3]);
    }
    // "继 续", then "覆 盖" for the changed first file's old result.
    const Run resumed = runHarness(QStringList{QStringLiteral("start"), QStringLiteral("a,a"), out} + paths);
    QVERIFY2(resumed.output.contains("end"), resumed.output.constData());
    // The third stays as it was; the failed second and the changed first go again.
    QCOMPARE(sentTexts(resumed), (QStringList{texts[0], texts[1], texts[3], texts[4], texts[5]}));
    QVERIFY2(resumed.output.contains(QStringLiteral("3.txt    |  已转换，本次跳过").toUtf8()),
             resumed.output.constData());

    const auto checkEachOnce = [&](const QSet<int> &failed) {
        const QString copies = failureFolderPath(out);
        QStringList results, failures;
        for (int i = 0; i < paths.size(); ++i) {
            const QString title = fileTitle(paths[i]);
            if (failed.contains(i)) {
                failures << title;
                QCOMPARE(fileBytes(copies + QLatin1Char('/') + title), utf8Bytes(texts[i]));
            } else {
                results << title;
                QCOMPARE(fileBytes(out + QLatin1Char('/') + title), utf8Bytes(rewriteOf(texts[i])));
            }
        }
        // Nothing else: no result beside a copy, no half-written temporary file.
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name), results);
        QCOMPARE(QDir(copies).entryList(QDir::Files | QDir::Hidden, QDir::Name), failures);
    };
    checkEachOnce({1, 4});

    // The service takes the second file now; the fifth fails again.
    {
        QMutexLocker guard(&lock);
        replies.remove(texts[1]);
    }
    const Run retried = runHarness({QStringLiteral("retry"), QStringLiteral("none"), out});
    QVERIFY2(retried.output.contains("end"), retried.output.constData());
    QCOMPARE(sentTexts(retried), (QStringList{texts[1], texts[4]}));
    checkEachOnce({4});
    QCOMPARE(filesToRetry(readManifest(out)), QStringList{paths[4]});
}

QTEST_GUILESS_MAIN(TestBatchKill)
#include "tst_batch_kill.moc"
