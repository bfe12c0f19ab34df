// The batch page: choose files and a folder, convert them one by one in a worker,
// log each file, show the progress, stop between two files.
#include "main_gui.h"

#include "function/article_source.h"
#include "function/batch_files.h"
#include "function/error_log.h"
#include "function/function_zh.h"
#include "function/settings.h"
#include "function/utf8.h"
#include "function/worker.h"
#include "toast_styles.h"
#include "uiprompts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTextCursor>
#include <QTextDocument>

QString Myui::aitongdao2() const {
    QString code = QStringLiteral("Ai1");
    if (ui->radioButton_18->isChecked())
        code = QStringLiteral("Ai1");
    if (ui->radioButton_19->isChecked())
        code = QStringLiteral("Ai2");
    if (ui->radioButton_20->isChecked())
        code = QStringLiteral("Ai3");
    if (ui->radioButton_21->isChecked())
        code = QStringLiteral("Ai4");
    if (ui->radioButton_22->isChecked())
        code = QStringLiteral("Ai5");
    return code;
}

QStringList Myui::checkBox_xz() const {
    const auto value = [](const QCheckBox *box) {
        return box->isChecked() ? QStringLiteral("true") : QStringLiteral("False");
    };
    return {value(ui->checkBox_5), value(ui->checkBox_11), value(ui->checkBox_12)};
}

void Myui::y_directory() {
    y_list_data.clear();
    ui->lineEdit_5->clear();
    y_list_data = UiPrompts::getOpenFileNames(this, QStringLiteral("多文件选择"), QStringLiteral("/"),
                                              QStringLiteral("文本文件 (*.txt *.docx)"));
    ui->lineEdit_5->insert(y_list_data.join(QString()));
    ui->label_43->setText(QString::number(y_list_data.size()));
}

void Myui::n_directory() {
    ui->lineEdit_6->clear();
    n_dir = UiPrompts::getExistingDirectory(this, QStringLiteral("选择文件夹"), QStringLiteral("/"));
    ui->lineEdit_6->insert(n_dir);
}

void Myui::piliang() {
    const std::optional<QStringList> retry = std::exchange(batchRetryFiles, std::nullopt);
    if (!retry && ui->lineEdit_5->text().isEmpty()) {
        popup_msg(QStringLiteral("未选择文章,请设置"), kFailureStyle);
        return;
    }
    if (ui->lineEdit_6->text().isEmpty()) {
        popup_msg(QStringLiteral("未选择输出目录,请设置"), kFailureStyle);
        return;
    }
    if (batchRunning) {
        popup_msg(QStringLiteral("上一批文章仍在转换，请等它结束后再开始"), kFailureStyle);
        return;
    }
    std::optional<rewriting::LoopSettings> check;
    if (!batchCheckSettings(&check))
        return;
    ui->pushButton_14->setEnabled(false);
    // Every refusal below, and a failure before the worker runs, gives the button back.
    bool started = false;
    const auto release = qScopeGuard([&] {
        if (!started)
            ui->pushButton_14->setEnabled(true);
    });
    const QString folder = ui->lineEdit_6->text();
    QStringList files = withoutSameFiles(retry ? *retry : y_list_data);
    // The typed text cannot be split into paths again; only the dialog's list counts.
    if (files.isEmpty()) {
        popup_msg(QStringLiteral("请点击“浏 览”选择要转换的文章"), kFailureStyle);
        return;
    }
    // Two sources would write one result file: neither may be lost to the other.
    const QList<ResultNameClash> clashes = resultNameClashes(files);
    if (!clashes.isEmpty()) {
        QStringList titles;
        for (const QString &source : clashes.constFirst().sources)
            titles << fileTitle(source).toHtmlEscaped(); // the toast shows rich text
        popup_msg(QStringLiteral("%1转换后同名,请只选其一").arg(titles.join(QStringLiteral("与"))),
                  kFailureStyle);
        return;
    }
    if (!chooseResume(files, folder, check.has_value()))
        return;
    function_zh::DuplicateCheck duplicates;
    try {
        duplicates = function_zh::duibi_txt(files, folder);
    } catch (const function_zh::FolderUnreadableError &) {
        popup_msg(QStringLiteral("输出目录无法打开,请重新设置"), kFailureStyle);
        return;
    }
    // With "覆 盖" every source would be replaced by its rewrite.
    if (!firstFileInFolder(files, folder).isEmpty()) {
        popup_msg(QStringLiteral("输出目录不能是原文章所在的文件夹,请重新设置"), kFailureStyle);
        return;
    }
    if (duplicates.flag == 1) {
        popup_choose(QStringLiteral("有相同文章是否跳过"), kFailureStyle, QStringLiteral("覆 盖"),
                     QStringLiteral("跳 过"));
        if (choose_button == QStringLiteral("b"))
            files = duplicates.remaining;
    }
    // The files this run takes, also for a retry and after a resume or a skip.
    ui->label_43->setText(QString::number(files.size()));
    if (files.isEmpty()) {
        popup_msg(QStringLiteral("筛选后可转换的文件为空"), kSuccessStyle);
        return;
    }
    if (!batchCostAccepted(files.size(), check ? checkPieceCount(files, check->width) : 0,
                           check ? check->maxRounds : 0))
        return;
    popup_msg(QStringLiteral("正在转换中，请等待..."), kSuccessStyle);
    ui->textBrowser->clear();
    logBatchPreamble();
    const QString aitd = aitongdao2();
    const QStringList options = checkBox_xz();
    auto *worker = new function_zh::BackendThread_piliang(session, aitd, options.at(0), options.at(1),
                                                          options.at(2), files, folder, conversionLimits);
    worker->setParallel(serviceSettings().batchParallel);
    if (check)
        worker->setOriginalityCheck(*check);
    pl_backend = worker;
    beginBatchRecord(worker, files, folder);
    connect(worker, &Worker::data, this, &Myui::piliang_sig);
    // Queued behind the worker's last map. The start button comes back only here, not
    // with the end report: until the thread has ended a start would be refused, and an
    // enabled button must take the click. A run that ended without its end report (a
    // failure nobody caught) must not keep the page locked either.
    connect(worker, &QThread::finished, this, [this] {
        batchRunning = false;
        ui->pushButton_14->setEnabled(true);
        updateRetryButton();
    });
    batchEverStarted = true;
    batchRunning = true;
    startWorker(worker);
    started = true;
}

void Myui::appendBatchLog(const QString &paragraph) {
    // Inserted as plain text: a title that looks like markup is shown as it is.
    QTextCursor cursor(ui->textBrowser->document());
    cursor.movePosition(QTextCursor::End);
    if (!ui->textBrowser->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(paragraph);
}

void Myui::piliang_sig(const ResultMap &map) {
    if (jsonKeyEquals(map, "code", 100)) {
        appendBatchLog(jsonText(map["title"]) + QStringLiteral("    |  ") + jsonText(map["state"]) +
                       QLatin1Char('\n'));
        appendBatchLog(QString(100, QLatin1Char('-')));
        ui->label_25->setText(QString::number(map["file_num"].get<int>()));
        ui->textBrowser->moveCursor(QTextCursor::End);
        ui->progressBar->setValue(int(map["jindu"].get<double>()));
    } else if (jsonKeyEquals(map, "code", 0)) {
        popup_msg(jsonText(map["msg"]), kSuccessStyle);
        ui->progressBar->setValue(100);
    } else if (jsonKeyEquals(map, "code", 500)) {
        // The worker has written the failure copy already: this thread only shows.
        popup_msg(jsonText(map["msg"]), kFailureStyle);
    }
}

void Myui::cancel_zh() {
    if (!batchEverStarted)
        return;
    // The start button stays off: the stopped run still finishes the file in hand and
    // owns the folder and the log until its thread has ended, when the button comes back.
    if (auto *worker = qobject_cast<CancellableWorker *>(pl_backend.data()))
        worker->cancel();
}

void Myui::cleartextBrowser() {
    popup_msg(QStringLiteral("已清空转换日志"), kSuccessStyle);
    ui->textBrowser->clear();
}
