// The batch page's memory of earlier runs: going on after a run that was cut short,
// sending again only the files that failed, and what a run will cost before it starts.
#include "main_gui.h"

#include "function/batch_files.h"
#include "function/error_log.h"
#include "function/function_zh.h"
#include "toast_styles.h"
#include "uiprompts.h"

#include <QDateTime>
#include <QPushButton>

namespace {
const QString kAlreadyConverted = QStringLiteral("已转换，本次跳过");
} // namespace

void Myui::setupBatchResume() {
    // Right of the start row, in the band's free space, with the start button's look.
    pushButton_retryFailed = new QPushButton(QStringLiteral("重试失败"), ui->frame_4);
    pushButton_retryFailed->setObjectName(QStringLiteral("pushButton_retryFailed"));
    pushButton_retryFailed->setToolTip(QStringLiteral("只重新转换上次在此输出目录中失败的文章"));
    pushButton_retryFailed->setCursor(ui->pushButton_14->cursor());
    pushButton_retryFailed->setStyleSheet(ui->pushButton_14->styleSheet());
    const QRect row = ui->horizontalLayoutWidget_6->geometry();
    // As wide as each of the row's two buttons (the row is laid out later, so from its width).
    const int width = (row.width() - ui->horizontalLayout_6->spacing()) / 2;
    pushButton_retryFailed->setGeometry(row.right() + 16, row.top() + (row.height() - 30) / 2, width, 30);
    pushButton_retryFailed->setEnabled(false);
    connect(pushButton_retryFailed, &QPushButton::clicked, this, &Myui::retryFailed);
    connect(ui->lineEdit_6, &QLineEdit::textChanged, this, &Myui::updateRetryButton);
}

void Myui::updateRetryButton() {
    const QString folder = ui->lineEdit_6->text();
    pushButton_retryFailed->setEnabled(!batchRunning && !folder.isEmpty() &&
                                       !filesToRetry(readManifest(folder)).isEmpty());
}

void Myui::retryFailed() {
    const QStringList files = filesToRetry(readManifest(ui->lineEdit_6->text()));
    if (files.isEmpty()) {
        updateRetryButton();
        return;
    }
    batchRetryFiles = files;
    piliang();
}

bool Myui::chooseResume(QStringList &files, const QString &folder, bool checking) {
    batchSkipped.clear();
    const ManifestState manifest = readManifest(folder);
    // After a run that ended, nothing is unfinished: the duplicate question decides.
    if (manifest.lastRun == 0 || manifest.lastRunEnded)
        return true;
    const QStringList converted = alreadyConverted(manifest, files, checking);
    if (converted.isEmpty())
        return true;
    // Escape sends everything again, as "重 新" does: the user has not agreed to leave
    // files out, the channel or options may have changed since, and the duplicate
    // question that follows still offers to keep the results that are there.
    popup_choose(QStringLiteral("检测到上次未完成的转换，是否继续？"), kFailureStyle, QStringLiteral("继 续"),
                 QStringLiteral("重 新"));
    if (choose_button != QStringLiteral("a"))
        return true;
    batchSkipped = converted;
    for (const QString &file : converted)
        files.removeOne(file);
    ui->label_43->setText(QString::number(files.size()));
    if (!files.isEmpty())
        return true;
    ui->textBrowser->clear();
    batchCostLine.clear();
    logBatchPreamble();
    popup_msg(QStringLiteral("筛选后可转换的文件为空"), kSuccessStyle);
    return false;
}

bool Myui::batchCostAccepted(int fileCount, int checkPieces, int checkRounds) {
    batchCostLine.clear();
    if (!session)
        return true;
    // The points shown in the user centre, as its last refresh gave them.
    const QString points = ui->label_jqm_2->text();
    // With the check, every piece may be rewritten in every round: the worst case.
    const bool checking = checkBox_batchCheck->isChecked();
    const int cost = fileCount + checkPieces * checkRounds;
    if (checking)
        batchCostLine = QStringLiteral("本次将转换 %1 篇文章并检测原创度，最多消耗 %2 积分（转换每篇1积分，"
                                       "改写 %3 段 × %4 轮每段1积分，以服务器实际扣除为准），"
                                       "上次刷新时可用积分：%5")
                            .arg(fileCount)
                            .arg(cost)
                            .arg(checkPieces)
                            .arg(checkRounds)
                            .arg(points);
    else
        batchCostLine =
            QStringLiteral("本次将转换 %1 篇文章，预计消耗 %1 积分（每篇1积分，以服务器实际扣除为准），"
                           "上次刷新时可用积分：%2")
                .arg(fileCount)
                .arg(points);
    bool numeric = false;
    const double available = points.trimmed().toDouble(&numeric);
    if (!numeric || available >= cost)
        return true;
    popup_choose(QStringLiteral("可用积分不足：本次预计消耗 %1 积分，可用 %2 积分，是否仍然开始转换？")
                     .arg(cost)
                     .arg(points),
                 kFailureStyle, QStringLiteral("开 始"), QStringLiteral("取 消"));
    // Closing the question starts nothing: points are spent only on a clear yes.
    return choose_button == QStringLiteral("a");
}

void Myui::logBatchPreamble() {
    if (!batchCostLine.isEmpty()) {
        appendBatchLog(batchCostLine + QLatin1Char('\n'));
        appendBatchLog(QString(100, QLatin1Char('-')));
    }
    for (const QString &file : qAsConst(batchSkipped)) {
        appendBatchLog(fileTitle(file) + QStringLiteral("    |  ") + kAlreadyConverted + QLatin1Char('\n'));
        appendBatchLog(QString(100, QLatin1Char('-')));
    }
}

void Myui::beginBatchRecord(function_zh::BackendThread_piliang *worker, const QStringList &files,
                            const QString &folder) {
    // Written by the worker alone: the run's first line, the skipped files and every
    // outcome, each after its file is on disk. A folder the manifest cannot be written
    // to takes no result either: each file then fails on its own and says so, and the
    // run only loses its resume.
    worker->setRecorder(std::make_shared<BatchRunRecorder>(folder, files, batchSkipped));
    batchSkipped.clear();
    pushButton_retryFailed->setEnabled(false);
}
