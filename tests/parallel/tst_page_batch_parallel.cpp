// The batch page with four files in flight and replies coming back out of order: the
// log, the counter, the progress bar, the failure copies and the manifest come out as
// a run with one file at a time leaves them.
#include "../conversion/single_page_fixture.h"

#include "../gui/gui_test_main.h"
#include "function/batch_manifest.h"
#include "function/utf8.h"
#include "function/worker.h"
#include "reversed_replies.h"
#include "support/folder_bytes.h"

#include <QTemporaryDir>

namespace {
constexpr int kFiles = 8;

// The manifest's file lines as source and reason, in the order they were written.
QStringList manifestOutcomes(const QString &folder) {
    QFile f(manifestPath(folder));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList outcomes;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const ResultMap entry = ResultMap::parse(line.toStdString());
        if (entry.contains("source"))
            outcomes << jsonText(entry["source"]) + QLatin1Char(' ') + jsonText(entry["reason"]);
    }
    return outcomes;
}
} // namespace

class TestPageBatchParallel : public QObject {
    Q_OBJECT
    std::unique_ptr<FakeService> service;
    QTemporaryDir source;
    QStringList paths;

    struct Run {
        QString log;
        QString counter;
        int progress = 0;
        QMap<QString, QByteArray> files;
        QStringList manifest;
    };

    Run runPage(int parallel) {
        ServiceSettings settings = service->settings();
        settings.batchParallel = parallel;
        overrideServiceSettings(settings);
        QTemporaryDir output;
        Myui window;
        window.show();
        [&] {
            QVERIFY(QTest::qWaitForWindowExposed(&window, kMustHappenMs));
            QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
        }();
        window.plwyc();
        UiPrompts::presetOpenFileNames(paths);
        QTest::mouseClick(window.ui->pushButton_16, Qt::LeftButton);
        UiPrompts::presetExistingDirectory(output.path());
        QTest::mouseClick(window.ui->pushButton_17, Qt::LeftButton);
        QTest::mouseClick(window.ui->pushButton_14, Qt::LeftButton);
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(toastText(window) == QStringLiteral("批量转换结束") &&
                                         window.ui->pushButton_14->isEnabled() && !window.pl_backend,
                                     kMustHappenMs);
        }();
        Run run{window.ui->textBrowser->toPlainText(), window.ui->label_25->text(),
                window.ui->progressBar->value(), folderBytes(output.path(), kManifestName),
                manifestOutcomes(output.path())};
        // The run's start line names the time; the rest must match.
        run.log.remove(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d[ T]\\d\\d:\\d\\d:\\d\\d")));
        return run;
    }

private slots:
    void initTestCase() {
        registerResultMapType();
        service = std::make_unique<FakeService>();
        service->setReply(QStringLiteral("/guiapi/gui_update"),
                          FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
        for (int i = 1; i <= kFiles; ++i) {
            const QString path = source.path() + QStringLiteral("/%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("文章%1").arg(i).toUtf8());
            paths << path;
        }
    }

    void fourInFlightLeaveWhatOneAtATimeLeaves() {
        service->setHandler(kConversionPath,
                            [](const RecordedRequest &r) { return replyFor(fileNumber(r)); });
        const Run one = runPage(1);
        QCOMPARE(one.manifest.size(), kFiles);

        ReversedGroups reversed(4, kFiles);
        service->setHandler(kConversionPath, reversed.handler());
        const Run four = runPage(4);
        QCOMPARE(reversed.answerOrder(), (std::vector<int>{4, 3, 2, 1, 8, 7, 6, 5}));
        QCOMPARE(four.log, one.log);
        QCOMPARE(four.counter, one.counter);
        QCOMPARE(four.progress, 100);
        QCOMPARE(four.files, one.files);
        QCOMPARE(four.manifest, one.manifest);
        overrideServiceSettings(service->settings());
    }
};

MOXU_GUI_TEST_MAIN(TestPageBatchParallel)
#include "tst_page_batch_parallel.moc"
