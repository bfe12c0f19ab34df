// "导出报告" on the detection page, clicked through the real window after a run
// against the fake service: the HTML and PDF files, and when the button is offered.
#include "report_reader.h"

#include "../gui/gui_test_main.h"
#include "conversion/single_page_fixture.h"
#include "detect/detect_fixture.h"
#include "function/function_jiance.h"
#include "function/worker.h"
#include "maingui/uiprompts.h"
#include "support/timing.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {
// One piece of each label, one holding markup, and one the service fails on.
const QString kText =
    QStringLiteral("原创的句子，<script>alert(\"x\")</script>，中等的 'a' & b；抄来的句子！\n跳过的句子");
// (90 + 40 + 60 + 30 + 0) / 5
const QString kScore = QStringLiteral("44.0%");

FakeReply ratePiece(const QString &piece, int id) {
    static const QByteArray ycl[] = {"90.5", "40", "60", "30"};
    return id < 4 ? rated(piece, id, ycl[id]) : FakeReply::text("down", "text/plain", 500);
}
} // namespace

class TestPageReport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void htmlHoldsTheRunAsItWasChecked();
    void pdfHoldsTheScore();
    void offeredOnlyForAKeptRun();
    void cancelAndFailedWritesLoseNothing();
    void aRowDuringAnExportKeepsItTheOnlyOne();
    void piecesAtTheCutOffsAreLabelledAlikeInTableAndReport();

private:
    std::unique_ptr<FakeService> service;
    std::shared_ptr<ServiceSession> session;
    std::unique_ptr<Myui> window;
    std::unique_ptr<QTemporaryDir> dir; // one per test, so each sees only its own files

    void runDetection(const QString &text) {
        window->ui->radioButton_10->setChecked(true);
        window->ui->textEdit_5->setPlainText(text);
        QTest::mouseClick(window->ui->pushButton_19, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return toastText(*window) == QStringLiteral("原创检测完成"); },
                                kMustHappenMs));
        // Back once the run's thread has ended, for the next start.
        QVERIFY(QTest::qWaitFor([&] { return window->ui->pushButton_19->isEnabled(); }, kMustHappenMs));
    }
    // The report is written in the background; its toast tells when it is done.
    void exportTo(const QString &path, const QString &toast = QStringLiteral("报告已导出")) {
        UiPrompts::presetSaveFileName(path);
        QTest::mouseClick(window->ui->pushButton_report, Qt::LeftButton);
        QVERIFY(!window->ui->pushButton_report->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return toastText(*window) == toast; }, kMustHappenMs));
        QTRY_VERIFY_WITH_TIMEOUT(window->ui->pushButton_report->isEnabled(), kMustHappenMs);
    }
};

void TestPageReport::initTestCase() {
    registerResultMapType();
    service = std::make_unique<FakeService>();
    service->setReply("/guiapi/gui_update",
                      FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
    session = std::make_shared<ServiceSession>(service->settings());
}

void TestPageReport::init() {
    service->useAsService();
    servePieces(*service, ratePiece);
    window = std::make_unique<Myui>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get(), kMustHappenMs));
    window->ycdjc();
    window->session = session;
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestPageReport::cleanup() {
    UiPrompts::clearPresets();
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    window.reset();
}

void TestPageReport::htmlHoldsTheRunAsItWasChecked() {
    QVERIFY(!window->ui->pushButton_report->isEnabled());
    runDetection(kText);
    QVERIFY(window->ui->pushButton_report->isEnabled());
    const QString screens = QStringLiteral(MOXU_BINARY_DIR "/screens");
    QVERIFY(QDir().mkpath(screens));
    QVERIFY(window->grab().save(screens + QStringLiteral("/3_detect_report.png")));

    // The report is of the run, not of what the input holds by now.
    window->ui->textEdit_5->setPlainText(QStringLiteral("改过的文字"));
    exportTo(dir->filePath(QStringLiteral("报告")));
    QCOMPARE(toastStyle(*window), kSuccessStyle);

    const QByteArray bytes = fileBytes(dir->filePath(QStringLiteral("报告.html")));
    QVERIFY(bytes.startsWith("<!DOCTYPE html>"));
    const QString html = QString::fromUtf8(bytes);
    QVERIFY(html.contains(QLatin1String("charset=\"utf-8\"")));
    // Self-contained: nothing to fetch, and the article's tag is text.
    for (const char *outside : {"src=", "href=", "url(", "@import", "<script"})
        QVERIFY2(!html.contains(QLatin1String(outside), Qt::CaseInsensitive), outside);

    const ReadReport read = readReport(html);
    QCOMPARE(read.wholeText(), kText);
    QCOMPARE(read.tableRows.size(), 4);
    QCOMPARE(read.tableRows.at(1).value(1), QStringLiteral("<script>alert(\"x\")</script>"));
    QCOMPARE(read.tableRows.at(0).value(2), QStringLiteral("90%"));
    QCOMPARE(rowsLabelled(read, detection::kLightRepeat), 1);
    QCOMPARE(rowsLabelled(read, detection::kMediumRepeat), 1);
    QCOMPARE(rowsLabelled(read, detection::kHeavyRepeat), 2);
    QVERIFY(read.plain.contains(QStringLiteral("整篇原创评分：") + kScore));
}

void TestPageReport::pdfHoldsTheScore() {
    runDetection(kText);
    const QString path = dir->filePath(QStringLiteral("报告.pdf"));
    exportTo(path);
    QVERIFY(fileBytes(path).startsWith("%PDF"));
    // Kept beside the screenshots, to look at.
    const QString screens = QStringLiteral(MOXU_BINARY_DIR "/screens");
    QFile::remove(screens + QStringLiteral("/3_detect_report.pdf"));
    QVERIFY(QFile::copy(path, screens + QStringLiteral("/3_detect_report.pdf")));

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    QVERIFY2(!pdftotext.isEmpty(),
             "pdftotext (poppler-utils, installed by scripts/deps.sh) reads the PDF back");
    QProcess reader;
    reader.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    QVERIFY(reader.waitForFinished(kMustHappenMs));
    QCOMPARE(reader.exitCode(), 0);
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    QVERIFY2(text.contains(kScore), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("原创度检测报告")));
    QVERIFY(text.contains(QStringLiteral("<script>")));
}

void TestPageReport::offeredOnlyForAKeptRun() {
    runDetection(kText);
    QVERIFY(window->ui->pushButton_report->isEnabled());
    QTest::mouseClick(window->ui->pushButton_20, Qt::LeftButton);
    QVERIFY(!window->ui->pushButton_report->isEnabled());
    // Cleared, the run is gone: nothing is asked and nothing written.
    UiPrompts::presetSaveFileName(dir->filePath(QStringLiteral("清空后.html")));
    window->export_jc_report();
    QCOMPARE(UiPrompts::pendingPresets(), 1);
    QVERIFY(!QFileInfo::exists(dir->filePath(QStringLiteral("清空后.html"))));

    // A new run offers it again only once its first piece is rated.
    window->ui->textEdit_5->setPlainText(QStringLiteral("新的一段"));
    QTest::mouseClick(window->ui->pushButton_19, Qt::LeftButton);
    QVERIFY(!window->ui->pushButton_report->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(window->ui->pushButton_report->isEnabled(), kMustHappenMs);
}

void TestPageReport::cancelAndFailedWritesLoseNothing() {
    runDetection(kText);
    UiPrompts::presetSaveFileName(QString());
    QTest::mouseClick(window->ui->pushButton_report, Qt::LeftButton);
    QCOMPARE(UiPrompts::pendingPresets(), 0);
    QVERIFY(window->ui->pushButton_report->isEnabled());
    QCOMPARE(toastText(*window), QStringLiteral("原创检测完成"));
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 0);

    exportTo(dir->filePath(QStringLiteral("没有的文件夹/报告.html")),
             QStringLiteral("报告导出失败,请换个位置保存"));
    QCOMPARE(toastStyle(*window), kFailureStyle);

    // A name typed without a type gets one, but never at the cost of another file.
    QFile existing(dir->filePath(QStringLiteral("旧.html")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    exportTo(dir->filePath(QStringLiteral("旧")));
    QCOMPARE(fileBytes(dir->filePath(QStringLiteral("旧.html"))), QByteArray("keep"));
    QVERIFY(fileBytes(dir->filePath(QStringLiteral("旧"))).startsWith("<!DOCTYPE html>"));
}

void TestPageReport::aRowDuringAnExportKeepsItTheOnlyOne() {
    runDetection(kText);
    UiPrompts::presetSaveFileName(dir->filePath(QStringLiteral("报告.html")));
    QTest::mouseClick(window->ui->pushButton_report, Qt::LeftButton);
    QVERIFY(!window->ui->pushButton_report->isEnabled());
    // A row of a run still going arrives before the writer has ended (its end is
    // delivered through this thread's event loop, which has not run since the click).
    window->jiance_sig(ResultMap{{"code", 200},
                                 {"ycl", 90},
                                 {"id", 0},
                                 {"keyword", "原创的句子"},
                                 {"ycl_jg", "少量重复"},
                                 {"ycd", 50.0}});
    QVERIFY(!window->ui->pushButton_report->isEnabled());
    QVERIFY(
        QTest::qWaitFor([&] { return toastText(*window) == QStringLiteral("报告已导出"); }, kMustHappenMs));
    QTRY_VERIFY_WITH_TIMEOUT(window->ui->pushButton_report->isEnabled(), kMustHappenMs);
}

void TestPageReport::piecesAtTheCutOffsAreLabelledAlikeInTableAndReport() {
    const struct {
        QByteArray ycl;
        QString label;
        QColor colour;
    } cases[] = {
        {"70", detection::kLightRepeat, QColor(0, 150, 136)},
        {"69.99", detection::kMediumRepeat, QColor(255, 164, 2)},
        {"55", detection::kMediumRepeat, QColor(255, 164, 2)},
        {"54.99", detection::kHeavyRepeat, QColor(255, 0, 0)},
        {"0", detection::kHeavyRepeat, QColor(255, 0, 0)},
    };
    servePieces(*service, [&cases](const QString &piece, int id) { return rated(piece, id, cases[id].ycl); });
    runDetection(QStringLiteral("甲，乙，丙，丁，戊"));
    exportTo(dir->filePath(QStringLiteral("报告.html")));
    const ReadReport read =
        readReport(QString::fromUtf8(fileBytes(dir->filePath(QStringLiteral("报告.html")))));
    QCOMPARE(read.tableRows.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const QByteArray where = "rated " + cases[i].ycl;
        const QTableWidgetItem *item = window->ui->tableWidget_2->item(i, 1);
        QVERIFY2(item, where.constData());
        QVERIFY2(item->text() == cases[i].label, where.constData());
        QVERIFY2(item->foreground().color() == cases[i].colour, where.constData());
        QVERIFY2(read.tableRows.at(i).value(3) == cases[i].label, where.constData());
        QVERIFY2(read.labelColours.at(i) == cases[i].colour, where.constData());
    }
}

MOXU_GUI_TEST_MAIN(TestPageReport)
#include "tst_page_report.moc"
