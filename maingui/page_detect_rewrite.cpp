// "改写重复部分" on the detection page: the pieces of the last run rated below 70 are
// rewritten with the single page's channel and options, replaced in the input where they
// stand, and rated again; the score then shows the figure before and after.
#include "main_gui.h"

#include "label_fit.h"

#include "function/detection_view.h"
#include "function/endpoints.h"
#include "function/function_jiance.h"
#include "function/piece_rewrite.h"
#include "function/splitting.h"
#include "function/utf8.h"
#include "function/worker.h"
#include "toast_styles.h"

#include <QColor>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

void Myui::setupPieceRewrite() {
    // Beside "导出报告", in its look.
    pushButton_rewrite =
        new QPushButton(QStringLiteral("改写重复部分"), ui->pushButton_report->parentWidget());
    pushButton_rewrite->setObjectName(QStringLiteral("pushButton_rewrite"));
    pushButton_rewrite->setGeometry(ui->pushButton_report->geometry().translated(134, 0));
    pushButton_rewrite->setMinimumSize(ui->pushButton_report->minimumSize());
    pushButton_rewrite->setCursor(ui->pushButton_report->cursor());
    pushButton_rewrite->setStyleSheet(ui->pushButton_report->styleSheet());
    pushButton_rewrite->setFont(ui->pushButton_report->font());
    pushButton_rewrite->setToolTip(QStringLiteral("改写评分低于70%的段落并重新检测"));
    pushButton_rewrite->setEnabled(false);
    connect(pushButton_rewrite, &QPushButton::clicked, this, &Myui::gaixie);
    gxFlush = new QTimer(this);
    gxFlush->setSingleShot(true);
    gxFlush->setInterval(100);
    connect(gxFlush, &QTimer::timeout, this, &Myui::flushRewrites);
}

// The text sent is the piece as the run cut it; the row's keyword is only the service's echo.
QList<rewriting::Piece> Myui::flaggedPieces(const QStringList &all) const {
    QList<rewriting::Piece> pieces;
    for (const auto &[row, entry] : jcReport.rows)
        if (entry.percentage && *entry.percentage < rewriting::kRewriteBelow && row < all.size() &&
            !all.at(row).trimmed().isEmpty())
            pieces.append({row, all.at(row)});
    return pieces;
}

void Myui::updateRewriteButton() {
    if (!pushButton_rewrite)
        return;
    const bool busy = jcRunning || jcWaiting || gxRunning;
    pushButton_rewrite->setEnabled(!busy && jcReportKept && !jcReport.rows.empty());
}

void Myui::gaixie() {
    if (jcRunning || jcWaiting || gxRunning || !jcReportKept)
        return;
    if (!session) {
        popup_msg(QStringLiteral("请登陆后使用"), kFailureStyle);
        return;
    }
    // The rows name places in the text that was rated; an edit since moves them.
    const QString text = ui->textEdit_5->toPlainText();
    if (text != jcReport.text) {
        popup_msg(QStringLiteral("检测内容已修改，请重新检测后再改写"), kFailureStyle);
        return;
    }
    const QStringList all = jcReport.width ? splitByWidth(text, *jcReport.width) : splitAtPunctuation(text);
    const QList<rewriting::Piece> pieces = flaggedPieces(all);
    if (pieces.isEmpty()) {
        popup_msg(QStringLiteral("没有评分低于70%的段落，无需改写"), kSuccessStyle);
        return;
    }
    const QList<qsizetype> starts = rewriting::pieceStarts(text, all);
    const int count = int(pieces.size());
    popup_choose(
        QStringLiteral("将改写 %1 段重复内容并重新检测，预计消耗 %1 积分（每段1积分，以服务器实际扣除为准），"
                       "上次刷新时可用积分：%2。是否开始改写？")
            .arg(count)
            .arg(ui->label_jqm_2->text()),
        kSuccessStyle, QStringLiteral("开 始"), QStringLiteral("取 消"));
    // Closing the question sends nothing: points are spent only on a clear yes.
    if (choose_button != QStringLiteral("a"))
        return;

    rewriting::Choice choice;
    choice.aitd = aitongdao();
    const QStringList options = checkBox_xz2();
    choice.wzpb = options.at(0);
    choice.bltp = options.at(1);
    choice.qcbq = options.at(2);
    choice.typeMsg = endpoints::kSingleMode;

    auto *worker = new BackendThread_gaixie(session, pieces, choice);
    gx_backend = worker;
    gxRunning = worker;
    gxRun = PieceRewriteRun{all, starts, {}, jcReport.score, false, false, {}};
    // The rows' places must not move under the replacements.
    ui->textEdit_5->setReadOnly(true);
    ui->pushButton_19->setEnabled(false);
    updateRewriteButton();
    connect(worker, &Worker::data, this, &Myui::gaixie_sig);
    connect(worker, &QThread::finished, this, [this, worker] { rewriteFinished(worker); });
    startWorker(worker);
}

void Myui::replaceRewrittenPiece(int row, const QString &text) {
    gxRun->pending.insert(row, text);
    if (!gxFlush->isActive())
        gxFlush->start();
}

// Replacements are laid into the text a batch at a time: each edit lays the document
// out again, which for a long paragraph costs more than the requests themselves.
void Myui::flushRewrites() {
    gxFlush->stop();
    if (!gxRun || gxRun->pending.isEmpty())
        return;
    PieceRewriteRun &run = *gxRun;
    QTextCursor cursor(ui->textEdit_5->document());
    // All replacements of one run are one step for undo.
    if (run.edited)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    // From the last row back, so that a replacement moves none of the places still to come.
    const QList<int> rows = run.pending.keys();
    for (auto key = rows.crbegin(); key != rows.crend(); ++key) {
        const int row = *key;
        qsizetype at = run.starts.at(row);
        for (auto it = run.lengthChange.cbegin(); it != run.lengthChange.cend() && it.key() < row; ++it)
            at += it.value();
        cursor.setPosition(int(at));
        cursor.setPosition(int(at + run.pieces.at(row).size()), QTextCursor::KeepAnchor);
        cursor.insertText(run.pending.value(row));
    }
    cursor.endEditBlock();
    for (auto pending = run.pending.cbegin(); pending != run.pending.cend(); ++pending)
        run.lengthChange.insert(pending.key(), pending.value().size() - run.pieces.at(pending.key()).size());
    run.pending.clear();
    run.edited = true;
}

void Myui::gaixie_sig(const ResultMap &map) {
    if (!gxRun || sender() != gxRunning)
        return;
    if (!map.contains("row")) {
        gxRun->endArrived = true;
        if (jsonKeyEquals(map, "code", 400)) {
            popup_msg(QStringLiteral("请登陆后使用"), kFailureStyle);
            return;
        }
        flushRewrites();
        const double after = runningScore(jcSum, int(gxRun->pieces.size()));
        showScoreChange(gxRun->before, after);
        jcReport.score = after;
        jcReport.text = ui->textEdit_5->toPlainText();
        popup_msg(QStringLiteral("改写完成"), kSuccessStyle);
        return;
    }
    const int row = map.at("row").get<int>();
    auto entry = jcReport.rows.find(row);
    if (row < 0 || row >= gxRun->pieces.size() || entry == jcReport.rows.end())
        throw std::runtime_error("rewrite result for a row the run does not have");
    QTableWidget *table = ui->tableWidget_2;
    if (!jsonKeyEquals(map, "code", 200)) {
        auto *item = new QTableWidgetItem(QStringLiteral("未改写"));
        item->setForeground(pieceLabelColour(detection::kHeavyRepeat));
        item->setToolTip(QStringLiteral("未改写：") + jsonText(map.value("msg", ResultMap())));
        table->setItem(row, 1, item);
        if (QTableWidgetItem *content = table->item(row, 0))
            content->setToolTip(item->toolTip());
        return;
    }
    const QString text = jsonText(map.at("n_content"));
    const int percentage = map.at("ycl").get<int>();
    const QString label = jsonText(map.at("ycl_jg"));
    replaceRewrittenPiece(row, text);
    if (entry->second.percentage)
        jcSum += percentage - *entry->second.percentage;
    entry->second = DetectionReportRow{text, percentage, label};
    table->setItem(row, 0, new QTableWidgetItem(text));
    auto *result = new QTableWidgetItem(label);
    result->setForeground(pieceLabelColour(label));
    table->setItem(row, 1, result);
}

// "整篇原创评分：62.5% → 78.1%": the caption takes the free space to its left for the
// score it came from, and the score itself stays as large as a run shows it.
void Myui::showScoreChange(double before, double after) {
    if (!label23Place) {
        label23Place = {ui->label_23->geometry(), ui->label_23->alignment()};
        const QRect own = label23Place->first;
        const int left = ui->frame_15->geometry().right() + 1;
        ui->label_23->setGeometry(left, own.y(), own.right() - left + 1, own.height());
        ui->label_23->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    ui->label_23->setText(scoreBeforeRichText(QStringLiteral("整篇原创评分："), before));
    ui->label_27->setText(scoreRichText(after));
    widenRightToText(ui->label_27);
}

void Myui::hideScoreChange() {
    if (!label23Place)
        return;
    ui->label_23->setGeometry(label23Place->first);
    ui->label_23->setAlignment(label23Place->second);
    ui->label_23->setText(QStringLiteral("整篇原创评分："));
    label23Place.reset();
}

// The input gets another text: replacements still on their way would land in a text
// that is no longer theirs.
void Myui::dropPieceRewrite() {
    if (!gxRunning)
        return;
    if (gx_backend)
        gx_backend->cancel();
    gxRun.reset();
}

void Myui::rewriteFinished(const QObject *worker) {
    if (worker != gxRunning)
        return;
    gxRunning = nullptr;
    const bool failed = gxRun && !gxRun->endArrived;
    flushRewrites();
    if (gxRun && gxRun->edited && failed) {
        // What was replaced stays, and the score says what it now is.
        jcReport.text = ui->textEdit_5->toPlainText();
        jcReport.score = runningScore(jcSum, int(gxRun->pieces.size()));
        showScoreChange(gxRun->before, jcReport.score);
    }
    gxRun.reset();
    if (failed)
        popup_msg(QStringLiteral("改写失败"), kFailureStyle);
    ui->textEdit_5->setReadOnly(false);
    ui->pushButton_19->setEnabled(true);
    updateRewriteButton();
}
