// End to end: the stand-in service as its own process, an account signed up and
// logged in over the wire, and a detection run clicked through the real window.
// The rows and the score are the stand-in's own ratings, and the stand-in books
// the run in the account's usage list once the end-of-run post has arrived.
#include "detect_fixture.h"

#include "../gui/gui_test_main.h"
#include "conversion/single_page_fixture.h"
#include "function/endpoints.h"
#include "function/function_jiance.h"
#include "function/splitting.h"
#include "function/worker.h"
#include "support/stand_in_process.h"
#include "support/timing.h"

class TestDetectEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loggedInRunShowsTheStandInsRatings();

private:
    StandInProcess service;
    std::shared_ptr<ServiceSession> logIn(const QString &user);
};

void TestDetectEndToEnd::initTestCase() {
    registerResultMapType();
    QVERIFY2(service.start(), qPrintable(service.problem()));
    overrideServiceSettings(service.settings());
    const QString refused = StandInProcess::signUp(QStringLiteral("检测用户"), QStringLiteral("secret123"));
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
}

void TestDetectEndToEnd::cleanupTestCase() {
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    service.stop();
}

std::shared_ptr<ServiceSession> TestDetectEndToEnd::logIn(const QString &user) {
    auto session = std::make_shared<ServiceSession>();
    const ResultMap reply = readJsonObject(endpoints::login(*session, user, QStringLiteral("secret123")));
    return jsonKeyEquals(reply, "validation", 1) ? session : nullptr;
}

void TestDetectEndToEnd::loggedInRunShowsTheStandInsRatings() {
    QFile::remove(errorLogPath());
    Myui window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kMustHappenMs));
    window.ycdjc();
    window.session = logIn(QStringLiteral("检测用户"));
    QVERIFY(window.session);

    const QString text = QStringLiteral("今天天气很好，我们一起去公园散步。看见许多孩子在草地上玩耍！");
    window.ui->radioButton_10->setChecked(true);
    window.ui->textEdit_5->setPlainText(text);
    QTest::mouseClick(window.ui->pushButton_19, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(toastText(window), QStringLiteral("原创检测完成"), kMustHappenMs);
    QTRY_VERIFY_WITH_TIMEOUT(window.ui->pushButton_19->isEnabled(), kMustHappenMs);

    // The stand-in rates deterministically: ask it once more, past the window.
    const QStringList pieces = splitAtPunctuation(text);
    QCOMPARE(pieces.size(), 4);
    const auto other = logIn(QStringLiteral("检测用户"));
    QVERIFY(other);
    QTableWidget *table = window.ui->tableWidget_2;
    QCOMPARE(table->rowCount(), pieces.size());
    double sum = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const ResultMap direct = readJsonObject(endpoints::detectPiece(*other, pieces.at(i), i));
        const std::optional<int> percentage = detection::wholePercentage(direct["ycl"]);
        QVERIFY(percentage);
        sum += *percentage;
        QVERIFY(table->item(i, 0) && table->item(i, 1));
        QCOMPARE(table->item(i, 0)->text(), pieces.at(i));
        QCOMPARE(table->item(i, 1)->text(), detection::repeatLabel(*percentage));
    }
    QVERIFY(window.ui->label_27->text().contains(scoreText(runningScore(sum, int(pieces.size()))) + "%"));

    // The end-of-run post reached the stand-in: the run is in the account's usage list.
    const ResultMap account = readJsonObject(endpoints::accountData(*window.session));
    QVERIFY2(QString::fromStdString(account.dump()).contains(QStringLiteral("原创检测（4段）")),
             account.dump().c_str());
    QCOMPARE(readErrorLog(), QByteArray());
}

MOXU_GUI_TEST_MAIN(TestDetectEndToEnd)
#include "tst_detect_e2e.moc"
