// A batch run against the stand-in service as its own process, its faults switched on
// and the service killed in the middle of the run. After each every source is accounted
// for (a whole result, a whole failure copy, or an entry saying why not), the window is
// given back, and once the service is up again on the same port and state folder a new
// run converts every file.
#include "../gui/gui_test_main.h"
#include "batch_outcome.h"
#include "function/endpoints.h"
#include "function/worker.h"
#include "support/stand_in_process.h"
#include "support/timing.h"

class TestFaultsBatch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aFaultFailsEveryFileAndTheNextRunWorks_data();
    void aFaultFailsEveryFileAndTheNextRunWorks();
    void theServiceKilledMidRunAndStartedAgain();

private:
    StandInProcess service;
    const QStringList unlimited{QStringLiteral("--guest-quota"), QStringLiteral("100000")};
    std::unique_ptr<Myui> window;
    std::unique_ptr<BatchSources> sources;
    QStringList paths;

    // The stand-in's rewrite of a source, asked past the window (it rewrites deterministically).
    QString rewriteOf(const QString &name) const;
    void verifyConvertsEveryFileOnceBack();
    // Waits for the run into `output` to end and checks every source is accounted for.
    void verifyEnded(const QString &output, const std::function<QString(const QString &)> &rewrite,
                     BatchOutcomes *outcomes);
};

void TestFaultsBatch::initTestCase() {
    registerResultMapType();
    QVERIFY2(service.start(unlimited), qPrintable(service.problem()));
    overrideServiceSettings(service.settings());
}

void TestFaultsBatch::init() {
    QFile::remove(errorLogPath());
    Myui::conversionLimits = {std::chrono::seconds(10), std::chrono::seconds(1)};
    sources = std::make_unique<BatchSources>();
    paths = sources->add(
        {{QStringLiteral("a.txt"), QStringLiteral("今天天气很好，我们一起去公园散步。")},
         {QStringLiteral("b.txt"), QStringLiteral("公园里的花开得非常美丽，孩子们在草地上玩耍。")},
         {QStringLiteral("c.txt"), QStringLiteral("晚上我们回家吃饭，然后看了一会儿书。")}});
    window = std::make_unique<Myui>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get(), kMustHappenMs));
}

void TestFaultsBatch::cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    window.reset();
    UiPrompts::clearPresets();
}

QString TestFaultsBatch::rewriteOf(const QString &name) const {
    PlainClient client;
    const ResultMap reply = readJsonObject(endpoints::conversion(
        client, function_zh::requestMap(QStringLiteral("Ai1"), sources->texts.at(name)),
        QStringLiteral("False"), QStringLiteral("False"), QStringLiteral("False"), endpoints::kBatchMode));
    return jsonText(reply["data"]["n_content"]);
}

void TestFaultsBatch::verifyEnded(const QString &output,
                                  const std::function<QString(const QString &)> &rewrite,
                                  BatchOutcomes *outcomes) {
    QString why;
    QVERIFY2(batchEnded(*window, &why), qPrintable(why));
    verifyEverySourceAccountedFor(*window, *sources, output, rewrite, outcomes);
}

void TestFaultsBatch::verifyConvertsEveryFileOnceBack() {
    QVERIFY2(service.restart(unlimited), qPrintable(service.problem()));
    QFile::remove(errorLogPath());
    QTemporaryDir output;
    startBatch(*window, paths, output.path());
    BatchOutcomes outcomes;
    verifyEnded(
        output.path(), [this](const QString &name) { return rewriteOf(name); }, &outcomes);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(outcomes.results, int(paths.size()));
    QCOMPARE(window->ui->progressBar->value(), 100);
    QCOMPARE(readErrorLog(), QByteArray());
}

void TestFaultsBatch::aFaultFailsEveryFileAndTheNextRunWorks_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("copies"); // the rest are logged without a file
    QTest::newRow("replies later than the time limit") << "delay:4" << 0;
    QTest::newRow("status 500 with an HTML page") << "status500" << 3;
    QTest::newRow("bodies that are not JSON") << "nonjson" << 3;
    QTest::newRow("connections dropped without a reply") << "drop" << 3;
}

void TestFaultsBatch::aFaultFailsEveryFileAndTheNextRunWorks() {
    QFETCH(QString, fault);
    QFETCH(int, copies);
    QVERIFY2(service.restart(unlimited + QStringList{QStringLiteral("--fault"),
                                                     endpoints::kConversionPath + QLatin1Char('=') + fault}),
             qPrintable(service.problem()));
    QTemporaryDir output;
    startBatch(*window, paths, output.path());
    QVERIFY(!window->ui->pushButton_14->isEnabled());
    BatchOutcomes outcomes;
    verifyEnded(
        output.path(), [](const QString &) { return QString(); }, &outcomes);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(outcomes.results, 0);
    QCOMPARE(outcomes.copies, copies);
    QCOMPARE(outcomes.logged, int(paths.size()) - copies);
    verifyConvertsEveryFileOnceBack();
}

void TestFaultsBatch::theServiceKilledMidRunAndStartedAgain() {
    // A second per file: the kill falls while a later file waits for its reply.
    QVERIFY2(
        service.restart(unlimited + QStringList{QStringLiteral("--fault"),
                                                endpoints::kConversionPath + QStringLiteral("=delay:1")}),
        qPrintable(service.problem()));
    Myui::conversionLimits = {std::chrono::seconds(10), std::chrono::seconds(20)};
    QTemporaryDir output;
    startBatch(*window, paths, output.path());
    QTRY_VERIFY_WITH_TIMEOUT(window->ui->textBrowser->toPlainText().contains(function_zh::kStateConverted),
                             kMustHappenMs);
    service.kill();
    QString why;
    QVERIFY2(batchEnded(*window, &why), qPrintable(why));
    // What was converted before the kill is asked of the service once it is back.
    QVERIFY2(service.restart(unlimited), qPrintable(service.problem()));
    BatchOutcomes outcomes;
    verifyEverySourceAccountedFor(
        *window, *sources, output.path(), [this](const QString &name) { return rewriteOf(name); }, &outcomes);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(outcomes.results >= 1);
    QVERIFY(outcomes.copies >= 1);
    verifyConvertsEveryFileOnceBack();
}

MOXU_GUI_TEST_MAIN(TestFaultsBatch)
#include "tst_faults_batch.moc"
