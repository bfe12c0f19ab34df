// A detection run against the stand-in service as its own process, with its faults
// switched on and with the service killed in the middle of a run. After each the user
// learns how the run ended, the start button is back, and once the service is up again
// on the same port and state folder (and the user has logged in again, since the
// stand-in keeps sessions in memory) a new run rates every piece.
#include "../conversion/single_page_fixture.h"
#include "../gui/gui_test_main.h"
#include "function/endpoints.h"
#include "function/splitting.h"
#include "function/worker.h"
#include "support/stand_in_process.h"
#include "support/timing.h"

Q_DECLARE_METATYPE(LogRecord)

namespace {
const QString kUser = QStringLiteral("故障检测");
const QString kPassword = QStringLiteral("secret123");
const QString kText =
    QStringLiteral("今天天气很好，我们一起去公园散步。看见许多孩子在草地上玩耍！花开得正好；风也不大。");
} // namespace

class TestFaultsDetect : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void aFaultEndsTheRunAndTheNextOneWorks_data();
    void aFaultEndsTheRunAndTheNextOneWorks();
    void theServiceKilledMidRunAndStartedAgain();

private:
    StandInProcess service;
    std::unique_ptr<Myui> window;

    bool openLoggedIn();
    void start();
    void verifyEnded(const QString &toast, LogRecord log);
    void verifyRatesEveryPieceOnceBack();
};

void TestFaultsDetect::initTestCase() {
    registerResultMapType();
    QVERIFY2(service.start(), qPrintable(service.problem()));
    overrideServiceSettings(service.settings());
    const QString refused = StandInProcess::signUp(kUser, kPassword);
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
}

void TestFaultsDetect::cleanup() {
    window.reset();
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
}

bool TestFaultsDetect::openLoggedIn() {
    if (!window) {
        window = std::make_unique<Myui>();
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get(), kMustHappenMs))
            return false;
        window->ycdjc();
    }
    auto session = std::make_shared<ServiceSession>();
    const ResultMap reply = readJsonObject(endpoints::login(*session, kUser, kPassword));
    if (!jsonKeyEquals(reply, "validation", 1))
        return false;
    window->session = session;
    return true;
}

void TestFaultsDetect::start() {
    QFile::remove(errorLogPath());
    if (window->msg_d)
        window->msg_d->close();
    window->ui->radioButton_10->setChecked(true);
    window->ui->textEdit_5->setPlainText(kText);
    QTest::mouseClick(window->ui->pushButton_19, Qt::LeftButton);
    QVERIFY(!window->ui->pushButton_19->isEnabled());
}

void TestFaultsDetect::verifyEnded(const QString &toast, LogRecord log) {
    QTRY_COMPARE_WITH_TIMEOUT(toastText(*window), toast, kMustHappenMs);
    QTRY_VERIFY_WITH_TIMEOUT(window->ui->pushButton_19->isEnabled(), kMustHappenMs);
    QVERIFY(!window->loading_mask->isVisible());
    QCOMPARE(window->ui->textEdit_5->toPlainText(), kText);
    QString why;
    QVERIFY2(logHoldsOne(log, &why), qPrintable(why));
}

void TestFaultsDetect::verifyRatesEveryPieceOnceBack() {
    QVERIFY2(service.restart(), qPrintable(service.problem()));
    QVERIFY(openLoggedIn());
    start();
    QTRY_COMPARE_WITH_TIMEOUT(toastText(*window), QStringLiteral("原创检测完成"), kMustHappenMs);
    QTRY_VERIFY_WITH_TIMEOUT(window->ui->pushButton_19->isEnabled(), kMustHappenMs);
    const QStringList pieces = splitAtPunctuation(kText);
    QCOMPARE(window->ui->tableWidget_2->rowCount(), pieces.size());
    for (int i = 0; i < pieces.size(); ++i) {
        QVERIFY(window->ui->tableWidget_2->item(i, 0));
        QCOMPARE(window->ui->tableWidget_2->item(i, 0)->text(), pieces.at(i));
    }
    QString why;
    QVERIFY2(logHoldsOne(LogRecord::None, &why), qPrintable(why));
}

void TestFaultsDetect::aFaultEndsTheRunAndTheNextOneWorks_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<LogRecord>("log");
    QTest::addColumn<int>("rows");
    const QString piece = endpoints::kDetectPiecePath + QLatin1Char('=');
    // A piece the service could not rate is left out; the run goes on to its end.
    QTest::newRow("every piece answered with status 500") << piece + "status500"
                                                          << "原创检测完成" << LogRecord::None << 0;
    QTest::newRow("a piece answered with a body that is not JSON")
        << piece + "nonjson"
        << "原创检测失败" << LogRecord::Handler << 0;
    QTest::newRow("a piece's connection dropped") << piece + "drop"
                                                  << "原创检测失败" << LogRecord::Handler << 0;
    const int pieces = int(splitAtPunctuation(kText).size());
    QTest::newRow("the end-of-run post dropped") << endpoints::kDetectEndPath + "=drop"
                                                 << "原创检测失败" << LogRecord::Handler << pieces;
}

void TestFaultsDetect::aFaultEndsTheRunAndTheNextOneWorks() {
    QFETCH(QString, fault);
    QFETCH(QString, toast);
    QFETCH(LogRecord, log);
    QFETCH(int, rows);
    QVERIFY2(service.restart({QStringLiteral("--fault"), fault}), qPrintable(service.problem()));
    QVERIFY(openLoggedIn());
    start();
    verifyEnded(toast, log);
    QCOMPARE(window->ui->tableWidget_2->rowCount(), rows);
    verifyRatesEveryPieceOnceBack();
}

void TestFaultsDetect::theServiceKilledMidRunAndStartedAgain() {
    // Each piece takes a second, so the kill falls between rated pieces.
    QVERIFY2(service.restart(
                 {QStringLiteral("--fault"), endpoints::kDetectPiecePath + QStringLiteral("=delay:1")}),
             qPrintable(service.problem()));
    QVERIFY(openLoggedIn());
    start();
    QTRY_VERIFY_WITH_TIMEOUT(window->ui->tableWidget_2->rowCount() >= 1, kMustHappenMs);
    service.kill();
    verifyEnded(QStringLiteral("原创检测失败"), LogRecord::Handler);
    QVERIFY(window->ui->tableWidget_2->rowCount() < splitAtPunctuation(kText).size());
    verifyRatesEveryPieceOnceBack();
}

MOXU_GUI_TEST_MAIN(TestFaultsDetect)
#include "tst_faults_detect.moc"
