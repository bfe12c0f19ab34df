// End to end: the stand-in service as its own process and the real window, clicked
// through a conversion without a login; the result page and an exported file hold
// the stand-in's rewrite.
#include "single_page_fixture.h"
#include "support/timing.h"

#include "../gui/gui_test_main.h"
#include "function/endpoints.h"
#include "function/function_zh.h"
#include "function/utf8.h"
#include "function/worker.h"
#include "maingui/uiprompts.h"

#include "support/stand_in_process.h"

class TestConversionEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void guestConvertsAndExports();

private:
    StandInProcess service;
};

void TestConversionEndToEnd::initTestCase() {
    registerResultMapType();
    QVERIFY2(service.start(), qPrintable(service.problem()));
    overrideServiceSettings(service.settings());
}

void TestConversionEndToEnd::cleanupTestCase() {
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    service.stop();
}

void TestConversionEndToEnd::guestConvertsAndExports() {
    QFile::remove(errorLogPath());
    auto window = openSinglePage();
    QVERIFY(window);
    QVERIFY(!window->session);
    const QString article =
        QStringLiteral("今天天气很好，我们一起去公园散步。\n公园里的花开得非常美丽，孩子们在草地上玩耍。");
    window->ui->radioButton_7->click();
    window->ui->textEdit->setPlainText(article);
    QTest::mouseClick(window->ui->pushButton_15, Qt::LeftButton);

    QTRY_COMPARE_WITH_TIMEOUT(window->ui->stackedWidget_3->currentIndex(), 1, kMustHappenMs);
    QCOMPARE(toastStyle(*window), kSuccessStyle);
    QVERIFY(!window->loading_mask->isVisible());
    QVERIFY(window->ui->pushButton_15->isEnabled());
    // The stand-in rewrites deterministically: ask it once more, past the window.
    PlainClient client;
    const ResultMap direct = readJsonObject(endpoints::conversion(
        client, function_zh::requestMap("Ai2", article), "False", "False", "False", endpoints::kSingleMode));
    const QString rewrite = jsonText(direct["data"]["n_content"]);
    QVERIFY(rewrite != article);
    QCOMPARE(window->ui->textEdit_10->toPlainText(), rewrite);
    QCOMPARE(window->ui->textEdit_9->toPlainText(), article);

    QTemporaryDir out;
    exportResult(*window, out.path(), QStringLiteral("e2e"));
    QCOMPARE(toastText(*window), QStringLiteral("导出成功"));
    QCOMPARE(fileBytes(out.path() + QStringLiteral("/e2e.txt")), writtenBytes(rewrite));
    QCOMPARE(readErrorLog(), QByteArray());
}

MOXU_GUI_TEST_MAIN(TestConversionEndToEnd)
#include "tst_conversion_e2e.moc"
