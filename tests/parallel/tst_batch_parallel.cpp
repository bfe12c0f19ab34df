// Several batch files in flight: the reports come in list order whatever order the
// replies come back in, a stop lets every file in flight report and sends no more,
// and settings.ini's batch_parallel is refused outside 1 to 8.
#include "function/error_log.h"
#include "function/function_zh.h"
#include "function/settings.h"
#include "function/utf8.h"
#include "function/worker.h"
#include "reversed_replies.h"
#include "support/folder_bytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
#include <mutex>

namespace {
constexpr int kFiles = 10;
} // namespace

class TestBatchParallel : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    FakeService service;
    QStringList files;

    QString out(const QString &name) {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QDir(path).removeRecursively();
        QDir().mkpath(path);
        return path;
    }

    // Runs a batch to its end map (or a stop after `cancelAfter` requests) and gives every map.
    QList<ResultMap> run(const QString &folder, int parallel,
                         const std::function<void(function_zh::BackendThread_piliang *)> &during = {}) {
        auto *worker = new function_zh::BackendThread_piliang(
            nullptr, QStringLiteral("Ai1"), QStringLiteral("False"), QStringLiteral("False"),
            QStringLiteral("False"), files, folder, {kMustHappen, kMustHappen});
        worker->setParallel(parallel);
        QList<ResultMap> maps;
        bool ended = false;
        QObject context;
        connect(worker, &Worker::data, &context, [&](const ResultMap &map) { maps.append(map); });
        connect(worker, &QThread::finished, &context, [&] { ended = true; });
        startWorker(worker);
        if (during)
            during(worker);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(ended, kMustHappenMs); }();
        return maps;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QDir::setCurrent(dir.path());
        QDir().mkpath(QStringLiteral("info"));
        service.useAsService();
        QDir().mkpath(dir.path() + QStringLiteral("/sources"));
        for (int i = 1; i <= kFiles; ++i) {
            const QString path =
                dir.path() + QStringLiteral("/sources/%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("文章%1").arg(i).toUtf8());
            files << path;
        }
    }

    void reportsKeepListOrderWhenRepliesComeBackReversed() {
        service.setHandler(kConversionPath, [](const RecordedRequest &r) { return replyFor(fileNumber(r)); });
        const QString one = out(QStringLiteral("one"));
        QList<ResultMap> expected = run(one, 1);
        QCOMPARE(expected.size(), kFiles + 1);

        ReversedGroups reversed(4, kFiles);
        service.setHandler(kConversionPath, reversed.handler());
        const QString four = out(QStringLiteral("four"));
        QList<ResultMap> maps = run(four, 4);
        // Each group was answered last file first. Groups may overlap in time: the next
        // group's files go out while the last answers of one are still on their way.
        const std::vector<int> order = reversed.answerOrder();
        QCOMPARE(int(order.size()), kFiles);
        QStringList groups[3];
        for (const int number : order)
            groups[(number - 1) / 4] << QString::number(number);
        QCOMPARE(groups[0].join(QLatin1Char(' ')), QStringLiteral("4 3 2 1"));
        QCOMPARE(groups[1].join(QLatin1Char(' ')), QStringLiteral("8 7 6 5"));
        QCOMPARE(groups[2].join(QLatin1Char(' ')), QStringLiteral("10 9"));
        // The status-500 map names its folder and each file took its own time; everything
        // else must match the run at 1.
        for (ResultMap &map : maps)
            if (map.contains("n_dir"))
                map["n_dir"] = qstringToUtf8(one);
        for (QList<ResultMap> *list : {&maps, &expected})
            for (ResultMap &map : *list)
                map.erase("ms");
        QCOMPARE(maps.size(), expected.size());
        for (int i = 0; i < maps.size(); ++i)
            QCOMPARE(QString::fromStdString(maps.at(i).dump()),
                     QString::fromStdString(expected.at(i).dump()));
        QCOMPARE(folderBytes(four), folderBytes(one));
    }

    void stopLetsEveryFileInFlightReport() {
        std::mutex lock;
        std::condition_variable changed;
        int arrived = 0;
        bool release = false;
        service.setHandler(kConversionPath, [&](const RecordedRequest &r) {
            std::unique_lock<std::mutex> guard(lock);
            ++arrived;
            changed.notify_all();
            changed.wait_for(guard, kMustHappen, [&] { return release; });
            return replyFor(fileNumber(r));
        });
        service.clearRequests();
        const QList<ResultMap> maps = run(out(QStringLiteral("stopped")), 4, [&](auto *worker) {
            {
                std::unique_lock<std::mutex> guard(lock);
                QVERIFY(changed.wait_for(guard, kMustHappen, [&] { return arrived == 4; }));
            }
            worker->cancel();
            std::lock_guard<std::mutex> guard(lock);
            release = true;
            changed.notify_all();
        });
        QCOMPARE(service.requestsTo(kConversionPath).size(), 4);
        QCOMPARE(maps.size(), 5);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(maps.at(i)["file_num"].get<int>(), i + 1);
        QCOMPARE(jsonText(maps.at(2)["state"]), QStringLiteral("积分不足，请充值"));
        QCOMPARE(maps.at(3)["file_num"].get<int>(), 4);
        QVERIFY(jsonKeyEquals(maps.last(), "code", 0));
    }

    void settingRefusesOutsideOneToEight_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("refused");
        QTest::newRow("absent") << QByteArray() << 1 << false;
        QTest::newRow("one") << QByteArray("batch_parallel=1") << 1 << false;
        QTest::newRow("four") << QByteArray("batch_parallel=4") << 4 << false;
        QTest::newRow("eight") << QByteArray("batch_parallel = 8") << 8 << false;
        QTest::newRow("zero") << QByteArray("batch_parallel=0") << 1 << true;
        QTest::newRow("nine") << QByteArray("batch_parallel=9") << 1 << true;
        QTest::newRow("negative") << QByteArray("batch_parallel=-2") << 1 << true;
        QTest::newRow("fraction") << QByteArray("batch_parallel=2.5") << 1 << true;
        QTest::newRow("word") << QByteArray("batch_parallel=four") << 1 << true;
        QTest::newRow("empty") << QByteArray("batch_parallel=") << 1 << true;
    }
    void settingRefusesOutsideOneToEight() {
        QFETCH(QByteArray, line);
        QFETCH(int, expected);
        QFETCH(bool, refused);
        QFile::remove(errorLogPath());
        // QSettings caches a file by name and time stamp: one file a row.
        const QString ini = dir.path() + QStringLiteral("/settings-%1.ini").arg(QTest::currentDataTag());
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("base_url=https://127.0.0.1:1\n" + line + "\n");
        f.close();
        QCOMPARE(loadServiceSettings(ini).batchParallel, expected);
        QFile log(errorLogPath());
        const QByteArray record = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        QCOMPARE(record.contains("batch_parallel"), refused);
    }
};

QTEST_GUILESS_MAIN(TestBatchParallel)
#include "tst_batch_parallel.moc"
