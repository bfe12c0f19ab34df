// The originality detection page: start, stop and clear a run, show each rated
// piece in the table with the running score, and mark a clicked piece in the text.
#include "main_gui.h"

#include "function/detection_report.h"
#include "function/detection_view.h"
#include "function/function_jiance.h"
#include "function/splitting.h"
#include "function/utf8.h"
#include "function/worker.h"

#include "label_fit.h"
#include "report_pdf.h"
#include "toast_styles.h"
#include "uiprompts.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <stdexcept>

QColor pieceLabelColour(const QString &label) {
    if (label == detection::kLightRepeat)
        return QColor(0, 150, 136);
    if (label == detection::kMediumRepeat)
        return QColor(255, 164, 2);
    return QColor(255, 0, 0);
}

QString Myui::ycjc_radio() const {
    return ui->radioButton_10->isChecked() ? QStringLiteral("a") : QStringLiteral("b");
}

void Myui::yuanchuangjiance() {
    const QString text = ui->textEdit_5->toPlainText();
    if (text.isEmpty()) {
        popup_msg(QStringLiteral("内容为空,请输入文字"), kFailureStyle);
        return;
    }
    std::optional<int> width;
    if (ycjc_radio() == QStringLiteral("b")) {
        width = ui->spinBox->value();
        // The spin box allows 0, but no text can be cut into pieces of no characters.
        if (*width < 1) {
            popup_msg(QStringLiteral("拆分字数不能为0"), kFailureStyle);
            return;
        }
    }
    ui->pushButton_19->setEnabled(false);
    jcEverCreated = true;
    const DetectionRun run{session, text, width};
    if (jcRunning) {
        jcWaiting = run;
        return;
    }
    startDetection(run);
}

void Myui::startDetection(const DetectionRun &run) {
    auto *worker = new BackendThread_jiance(run.session, run.text, run.width);
    jc_backend = worker;
    jcRunning = worker;
    jcEndArrived = false;
    jcSum = 0;
    hideScoreChange();
    jcReport = DetectionReport{QDateTime::currentDateTime(), run.text, run.width, 0, {}};
    jcReportKept = true;
    ui->pushButton_report->setEnabled(false);
    connect(worker, &Worker::data, this, &Myui::jiance_sig);
    connect(worker, &QThread::finished, this, [this, worker] { detectionFinished(worker); });
    startWorker(worker);
    updateRewriteButton();
}

// The start button comes back here, once the thread has ended, and not with the end
// map: a start clicked in between would only wait for this. A run that ended through
// the failure handler sends no end map; the user still has to learn that it stopped.
void Myui::detectionFinished(const QObject *worker) {
    if (!jcRunning || worker != jcRunning)
        return;
    jcRunning = nullptr;
    if (!jcEndArrived)
        popup_msg(QStringLiteral("原创检测失败"), kFailureStyle);
    if (jcWaiting) {
        // A start that waited for this run keeps the button until it has run.
        const DetectionRun next = *jcWaiting;
        jcWaiting.reset();
        startDetection(next);
    } else {
        ui->pushButton_19->setEnabled(true);
    }
    updateRewriteButton();
}

void Myui::jiance_sig(const ResultMap &map) {
    // A piece's reply comes with its score added and keeps the service's own code, which
    // may be anything; only the worker's own maps, which have no score, end a run.
    const bool pieceResult = map.is_object() && map.contains("ycd");
    if (!pieceResult && (jsonKeyEquals(map, "code", 0) || jsonKeyEquals(map, "code", 400))) {
        if (sender() && sender() == jcRunning)
            jcEndArrived = true;
        if (jsonKeyEquals(map, "code", 0))
            popup_msg(QStringLiteral("原创检测完成"), kSuccessStyle);
        else
            popup_msg(QStringLiteral("请登陆后使用"), kFailureStyle);
        return;
    }
    if (!jsonKeyEquals(map, "code", 200))
        return;
    ui->label_23->setText(QStringLiteral("整篇原创评分："));
    const double score = map.at("ycd").get<double>();
    ui->label_27->setText(scoreRichText(score));
    QFont figureFont = ui->label_27->font(); // as scoreRichText draws the figure
    figureFont.setPointSize(24);
    figureFont.setWeight(QFont::Normal);
    scoreFit.widen(ui->label_27, scoreText(score) + QLatin1Char('%'), figureFont);
    if (jcReportKept)
        jcReport.score = score;

    // The worker leaves the id out of a piece that names no row of its run (and has
    // logged it): the piece counts in the score, but no row is written for it.
    const auto id = map.find("id");
    if (id == map.end())
        return;
    const std::optional<int> index = detection::pieceIndex(*id);
    if (!index)
        throw std::runtime_error("detection result whose id is not a row: " +
                                 qstringToUtf8(detection::valueForLog(*id)));
    const auto keyword = map.find("keyword");
    if (keyword == map.end() || !keyword->is_string())
        throw std::runtime_error("detection result without a keyword text");
    const QString label = jsonText(map.value("ycl_jg", ResultMap()));

    QTableWidget *table = ui->tableWidget_2;
    const int row = *index + 1;
    table->setRowCount(row);
    table->setColumnCount(2);
    table->setColumnWidth(0, 770);
    table->setColumnWidth(1, 100);
    table->setHorizontalHeaderLabels({QStringLiteral("内容"), QStringLiteral("结果")});
    table->setItem(row - 1, 0, new QTableWidgetItem(jsonText(*keyword)));
    auto *result = new QTableWidgetItem(label);
    result->setForeground(pieceLabelColour(label));
    table->setItem(row - 1, 1, result);

    if (jcReportKept) {
        jcReport.rows[*index] = DetectionReportRow{
            jsonText(*keyword), detection::wholePercentage(map.value("ycl", ResultMap())), label};
        ui->pushButton_report->setEnabled(!jcExporting);
    }
    if (const std::optional<int> percentage = detection::wholePercentage(map.value("ycl", ResultMap())))
        jcSum += *percentage;
    updateRewriteButton();
}

void Myui::xianshi() {
    // Marking rebuilds the document, which would split a rewrite's undo step.
    if (gxRunning)
        return;
    const QTableWidgetItem *item = ui->tableWidget_2->item(ui->tableWidget_2->currentRow(), 0);
    if (!item)
        return;
    const QString piece = item->text();
    const QString text = ui->textEdit_5->toPlainText();
    const qsizetype at = text.indexOf(piece);
    if (at < 0)
        return;
    ui->textEdit_5->setHtml(markedPieceHtml(text, at, piece));
}

void Myui::cancel_jc() {
    // A rewrite of the weak pieces stops at the next piece; its end gives the buttons back.
    if (gxRunning) {
        if (gx_backend)
            gx_backend->cancel();
        return;
    }
    if (!jcEverCreated)
        return;
    // A start still waiting for the previous run is dropped before it sends anything,
    // so it never costs a point for a run that did not happen.
    jcWaiting.reset();
    if (jc_backend)
        jc_backend->cancel();
    ui->pushButton_19->setEnabled(true);
}

void Myui::clear_jc_textBrowser() {
    dropPieceRewrite();
    ui->textEdit_5->clear();
    jcReportKept = false;
    jcReport.rows.clear();
    ui->pushButton_report->setEnabled(false);
    updateRewriteButton();
}

void Myui::export_jc_report() {
    if (jcExporting || !jcReportKept || jcReport.rows.empty())
        return;
    const QString htmlFilter = QStringLiteral("网页 (*.html)");
    const QString pdfFilter = QStringLiteral("PDF 文件 (*.pdf)");
    QString filter = htmlFilter;
    const QString suggested =
        QDir::home().filePath(QStringLiteral("原创度检测报告_%1.html")
                                  .arg(jcReport.started.toString(QStringLiteral("yyyyMMdd_HHmmss"))));
    QString path = UiPrompts::getSaveFileName(this, QStringLiteral("导出报告"), suggested,
                                              htmlFilter + QStringLiteral(";;") + pdfFilter, &filter);
    if (path.isEmpty())
        return;
    const QString suffix = QFileInfo(path).suffix().toLower();
    bool pdf = suffix == QLatin1String("pdf");
    if (!pdf && suffix != QLatin1String("html") && suffix != QLatin1String("htm")) {
        pdf = filter == pdfFilter;
        // The dialog asked before replacing the name the user typed, not this one: an
        // existing file of the longer name is never replaced unasked.
        const QString withSuffix = path + (pdf ? QStringLiteral(".pdf") : QStringLiteral(".html"));
        if (!QFileInfo::exists(withSuffix))
            path = withSuffix;
    }
    // Written in the background: the window stays usable, and one export at a time.
    ui->pushButton_report->setEnabled(false);
    jcExporting = true;
    auto *writer =
        new ReportWriter(path, jcReport, pdf ? ReportWriter::Format::Pdf : ReportWriter::Format::Html);
    connect(writer, &Worker::data, this, [this](const ResultMap &result) {
        if (jsonKeyEquals(result, "code", 200))
            popup_msg(QStringLiteral("报告已导出"), kSuccessStyle);
        else
            popup_msg(QStringLiteral("报告导出失败,请换个位置保存"), kFailureStyle);
    });
    connect(writer, &QThread::finished, this, [this] {
        jcExporting = false;
        ui->pushButton_report->setEnabled(jcReportKept && !jcReport.rows.empty());
    });
    startWorker(writer);
}

void Myui::original() {
    dropPieceRewrite();
    ui->textEdit_5->setText(ui->textEdit_10->toPlainText());
    ycdjc();
}
