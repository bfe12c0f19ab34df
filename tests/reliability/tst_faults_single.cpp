// The single conversion against the stand-in service as its own process, each of its
// faults switched on in turn, and the service killed in the middle of a request. After
// each the user reads what went wrong, the window is usable again, and a conversion
// works as soon as the service is back on the same port and state folder.
#include "../conversion/single_page_fixture.h"
#include "../gui/gui_test_main.h"
#include "function/endpoints.h"
#include "function/worker.h"
#include "support/stand_in_process.h"
#include "support/timing.h"

Q_DECLARE_METATYPE(LogRecord)

namespace {
const QString kArticle = QStringLiteral("今天天气很好，我们一起去公园散步。\n公园里的花开得非常美丽。");
}

class TestFaultsSingle : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void aFaultFailsTheConversionAndTheNextOneWorks_data();
    void aFaultFailsTheConversionAndTheNextOneWorks();
    void theServiceKilledMidRequestAndStartedAgain();

private:
    StandInProcess service;
    // Faults and restarts must not run into the stand-in's daily limit for guests.
    const QStringList unlimited{QStringLiteral("--guest-quota"), QStringLiteral("100000")};

    std::unique_ptr<Myui> convertingWindow();
    // The window after a failed run: released, the failure said, and usable again.
    void verifyReleasedAfterFailure(Myui &window, const QString &toast, LogRecord log);
    void verifyConvertsOnceTheServiceIsBack(Myui &window);
};

void TestFaultsSingle::initTestCase() {
    registerResultMapType();
    QVERIFY2(service.start(unlimited), qPrintable(service.problem()));
    overrideServiceSettings(service.settings());
    // Past this the stand-in's delay counts as a time-out (it fires about a second late).
    Myui::conversionLimits = {std::chrono::seconds(10), std::chrono::seconds(1)};
}

void TestFaultsSingle::cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
}

std::unique_ptr<Myui> TestFaultsSingle::convertingWindow() {
    QFile::remove(errorLogPath());
    auto window = openSinglePage();
    if (!window)
        return nullptr;
    window->ui->textEdit->setPlainText(kArticle);
    QTest::mouseClick(window->ui->pushButton_15, Qt::LeftButton);
    return window;
}

void TestFaultsSingle::verifyReleasedAfterFailure(Myui &window, const QString &toast, LogRecord log) {
    QTRY_VERIFY_WITH_TIMEOUT(!window.loading_mask->isVisible(), kMustHappenMs);
    QCOMPARE(toastText(window), toast);
    QCOMPARE(toastStyle(window), kFailureStyle);
    QVERIFY(window.ui->pushButton_15->isEnabled());
    QCOMPARE(window.ui->stackedWidget_3->currentIndex(), 0);
    // The article stays for the next try.
    QCOMPARE(window.ui->textEdit->toPlainText(), kArticle);
    QString why;
    QVERIFY2(logHoldsOne(log, &why), qPrintable(why));
}

void TestFaultsSingle::verifyConvertsOnceTheServiceIsBack(Myui &window) {
    QVERIFY2(service.restart(unlimited), qPrintable(service.problem()));
    QTest::mouseClick(window.ui->pushButton_15, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window.ui->stackedWidget_3->currentIndex(), 1, kMustHappenMs);
    QCOMPARE(toastStyle(window), kSuccessStyle);
    QVERIFY(!window.loading_mask->isVisible());
    QVERIFY(window.ui->pushButton_15->isEnabled());
    QCOMPARE(window.ui->textEdit_9->toPlainText(), kArticle);
    QVERIFY(!window.ui->textEdit_10->toPlainText().isEmpty());
}

void TestFaultsSingle::aFaultFailsTheConversionAndTheNextOneWorks_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<LogRecord>("log");
    QTest::newRow("a reply later than the time limit") << "delay:4"
                                                       << "转换超时" << LogRecord::None;
    QTest::newRow("status 500 with an HTML page") << "status500"
                                                  << "服务器内部错误" << LogRecord::None;
    QTest::newRow("a body that is not JSON") << "nonjson"
                                             << "转换失败" << LogRecord::None;
    QTest::newRow("the connection dropped without a reply") << "drop"
                                                            << "转换失败" << LogRecord::Worker;
}

void TestFaultsSingle::aFaultFailsTheConversionAndTheNextOneWorks() {
    QFETCH(QString, fault);
    QFETCH(QString, toast);
    QFETCH(LogRecord, log);
    QVERIFY2(service.restart(unlimited + QStringList{QStringLiteral("--fault"),
                                                     endpoints::kConversionPath + QLatin1Char('=') + fault}),
             qPrintable(service.problem()));
    auto window = convertingWindow();
    QVERIFY(window);
    QVERIFY(window->loading_mask->isVisible());
    QVERIFY(!window->ui->pushButton_15->isEnabled());
    verifyReleasedAfterFailure(*window, toast, log);
    QFile::remove(errorLogPath());
    verifyConvertsOnceTheServiceIsBack(*window);
}

void TestFaultsSingle::theServiceKilledMidRequestAndStartedAgain() {
    QVERIFY2(
        service.restart(unlimited + QStringList{QStringLiteral("--fault"),
                                                endpoints::kConversionPath + QStringLiteral("=delay:60")}),
        qPrintable(service.problem()));
    // Long enough that only the kill can end the wait.
    Myui::conversionLimits = {std::chrono::seconds(10), std::chrono::seconds(120)};
    auto window = convertingWindow();
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(service.hasClientConnection(), kMustHappenMs);
    QVERIFY(window->loading_mask->isVisible());
    service.kill();
    verifyReleasedAfterFailure(*window, QStringLiteral("转换失败"), LogRecord::Worker);
    QFile::remove(errorLogPath());
    verifyConvertsOnceTheServiceIsBack(*window);
    Myui::conversionLimits = {std::chrono::seconds(10), std::chrono::seconds(1)};
}

MOXU_GUI_TEST_MAIN(TestFaultsSingle)
#include "tst_faults_single.moc"
