// The batch worker's writer: what each file's outcome is, whatever its state's text
// says, what the manifest then holds, and a failure escaping a request thread.
#include "function/batch_manifest.h"
#include "function/failure.h"
#include "function/function_zh.h"
#include "function/mapping_literal.h"
#include "function/utf8.h"
#include "function/worker.h"
#include "support/fake_service.h"
#include "support/form_fields.h"
#include "support/timing.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <mutex>

namespace {
const QString kConversion = QStringLiteral("/function/yjwycapi");

// Fails the handling of file 2 with an exception nobody catches.
class FailingSecondFile : public function_zh::BackendThread_piliang {
public:
    using BackendThread_piliang::BackendThread_piliang;

protected:
    FileOutcome convertFile(ServiceClient &client, const QString &path, int number,
                            double progress) const override {
        if (number == 2)
            throw std::runtime_error("the second file broke");
        return BackendThread_piliang::convertFile(client, path, number, progress);
    }
};
} // namespace

class TestBatchWriter : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    FakeService service;
    QStringList files;
    QString out;

    // Runs the worker to its thread's end and gives every map.
    QList<ResultMap> run(function_zh::BackendThread_piliang *worker) {
        QList<ResultMap> maps;
        bool ended = false;
        QObject context;
        connect(worker, &Worker::data, &context, [&](const ResultMap &map) { maps.append(map); });
        connect(worker, &QThread::finished, &context, [&] { ended = true; });
        startWorker(worker);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(ended, kMustHappenMs); }();
        return maps;
    }

    template <typename WorkerType = function_zh::BackendThread_piliang> WorkerType *worker(int parallel) {
        auto *w =
            new WorkerType(nullptr, QStringLiteral("Ai1"), QStringLiteral("False"), QStringLiteral("False"),
                           QStringLiteral("False"), files, out, RequestLimits{kMustHappen, kMustHappen});
        w->setParallel(parallel);
        w->setRecorder(std::make_shared<BatchRunRecorder>(out, files));
        return w;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QDir::setCurrent(dir.path());
        QDir().mkpath(QStringLiteral("info"));
        QDir().mkpath(QStringLiteral("in"));
        for (int i = 1; i <= 3; ++i) {
            files << dir.path() + QStringLiteral("/in/%1.txt").arg(i);
            QFile f(files.last());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("文章%1").arg(i).toUtf8());
        }
        // A refusal whose message reads like a success, then two rewrites.
        service.setHandler(kConversion, [](const RecordedRequest &request) {
            const QString text = jsonText(
                readMappingLiteral(formFields(request.body).value(QStringLiteral("dict_data")))["content"]);
            if (text == QStringLiteral("文章1"))
                return FakeReply::json(R"({"code":406,"msg":"转换成功"})");
            return FakeReply::json(QByteArray::fromStdString(
                ResultMap{{"code", 200}, {"data", {{"n_content", "改写"}}}}.dump()));
        });
        service.useAsService();
    }

    void init() {
        out = dir.path() + QStringLiteral("/out");
        QDir(out).removeRecursively();
        QDir().mkpath(out);
    }

    void aRefusalThatReadsLikeASuccessIsAFailure_data() {
        QTest::addColumn<int>("parallel");
        QTest::newRow("one in flight") << 1;
        QTest::newRow("three in flight") << 3;
    }
    void aRefusalThatReadsLikeASuccessIsAFailure() {
        QFETCH(int, parallel);
        const QList<ResultMap> maps = run(worker(parallel));
        QCOMPARE(maps.size(), 4);
        QCOMPARE(jsonText(maps[0]["state"]), QStringLiteral("转换成功"));
        QCOMPARE(jsonText(maps[0]["outcome"]), QStringLiteral("failed"));
        QVERIFY(maps[0].value("copied", false));
        QCOMPARE(jsonText(maps[1]["outcome"]), QStringLiteral("converted"));
        QVERIFY(!maps[1].contains("copied"));
        QVERIFY(QFileInfo::exists(failureFolderPath(out) + QStringLiteral("/1.txt")));
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("/1.txt")));

        const ManifestState state = readManifest(out);
        QVERIFY(state.lastRunEnded);
        QCOMPARE(state.lastRunFailures, QStringList{files[0]});
        QCOMPARE(alreadyConverted(state, files), files.mid(1));
    }

    void aFailureOnARequestThreadReachesTheHandler_data() {
        QTest::addColumn<int>("parallel");
        QTest::newRow("one in flight") << 1;
        QTest::newRow("three in flight") << 3;
    }
    void aFailureOnARequestThreadReachesTheHandler() {
        QFETCH(int, parallel);
        std::mutex lock;
        QStringList failures;
        setFailureHandler([&](const QString &, const QString &text, const QString &) {
            std::lock_guard<std::mutex> guard(lock);
            failures << text;
        });
        const auto restore = qScopeGuard([] { setFailureHandler({}); });
        const QList<ResultMap> maps = run(worker<FailingSecondFile>(parallel));
        {
            std::lock_guard<std::mutex> guard(lock);
            QCOMPARE(failures, QStringList{QStringLiteral("the second file broke")});
        }
        // The run ends there: no end report, nothing after the first file, and the
        // manifest says the run did not end.
        for (const ResultMap &map : maps)
            QCOMPARE(map["file_num"].get<int>(), 1);
        const ManifestState state = readManifest(out);
        QVERIFY(!state.lastRunEnded);
        QVERIFY(!state.latest.contains(files[1]));
    }
};

QTEST_GUILESS_MAIN(TestBatchWriter)
#include "tst_batch_writer.moc"
