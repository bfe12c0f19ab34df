// The single-article page: convert, show the result, copy, export, compare.
#include "main_gui.h"

#include "Lib/WaterRippleProgressBar.h"
#include "function/error_log.h"
#include "function/export_file.h"
#include "function/function_zh.h"
#include "function/similarity.h"
#include "function/utf8.h"
#include "function/worker.h"
#include "qdialog/loading.h"
#include "toast_styles.h"
#include "uiprompts.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QScopeGuard>
#include <QTimer>

namespace {
constexpr qsizetype kMaxArticleLength = 5000;
// Long enough that typing or a paste in pieces is counted once, short enough that the
// count looks immediate.
constexpr int kWordCountPauseMs = 150;

// A reply the service should never send: the user sees a failed conversion and
// the log keeps what was wrong with it.
QString malformedReplyProblem(const ResultMap &map) {
    if (!map.is_object() || !map.contains("code") || !map.contains("msg") || !map["msg"].is_string())
        return QStringLiteral("conversion reply without code or msg");
    if (!jsonKeyEquals(map, "code", 200))
        return QString();
    const auto data = map.find("data");
    if (data == map.end() || !data->is_object() || !data->contains("y_content") ||
        !data->contains("n_content") || !(*data)["y_content"].is_string() ||
        !(*data)["n_content"].is_string())
        return QStringLiteral("conversion reply with code 200 but without data.y_content and data.n_content");
    return QString();
}
} // namespace

RequestLimits Myui::conversionLimits;

void Myui::followWordCount() {
    auto *pause = new QTimer(this);
    pause->setSingleShot(true);
    pause->setInterval(kWordCountPauseMs);
    connect(ui->textEdit, &QTextEdit::textChanged, pause, qOverload<>(&QTimer::start));
    connect(pause, &QTimer::timeout, this,
            [this] { ui->label_39->setText(QString::number(codePointCount(ui->textEdit->toPlainText()))); });
}

QString Myui::aitongdao() const {
    QString code = QStringLiteral("Ai1");
    if (ui->radioButton_6->isChecked())
        code = QStringLiteral("Ai1");
    if (ui->radioButton_7->isChecked())
        code = QStringLiteral("Ai2");
    if (ui->radioButton_8->isChecked())
        code = QStringLiteral("Ai3");
    if (ui->radioButton_9->isChecked())
        code = QStringLiteral("Ai4");
    if (ui->radioButton_12->isChecked())
        code = QStringLiteral("Ai5");
    return code;
}

QStringList Myui::checkBox_xz2() const {
    const auto value = [](const QCheckBox *box) {
        return box->isChecked() ? QStringLiteral("true") : QStringLiteral("False");
    };
    return {value(ui->checkBox_4), value(ui->checkBox_9), value(ui->checkBox_10)};
}

void Myui::zhuanhuan() {
    loading_mask->show();
    // A failure before the worker runs must not leave the window veiled.
    bool started = false;
    const auto release = qScopeGuard([&] {
        if (!started) {
            ui->pushButton_15->setEnabled(true);
            loading_mask->close();
        }
    });
    const QString aitd = aitongdao();
    const QStringList options = checkBox_xz2();
    const QString text = ui->textEdit->toPlainText();
    if (text.isEmpty()) {
        popup_msg(QStringLiteral("请输入内容后转换"), kFailureStyle);
        return;
    }
    const qsizetype length = codePointCount(text);
    if (length > kMaxArticleLength) {
        popup_msg(QStringLiteral("超过5000字限制，无法转换"), kFailureStyle);
        ui->label_39->setText(QString::number(length));
        return;
    }
    ui->pushButton_15->setEnabled(false);
    auto *worker = new function_zh::BackendThread(session, function_zh::requestMap(aitd, text), options.at(0),
                                                  options.at(1), options.at(2), conversionLimits);
    backend = worker;
    connect(worker, &Worker::data, this, &Myui::zhuanhuan_sig);
    startWorker(worker);
    started = true;
}

void Myui::zhuanhuan_sig(const ResultMap &map) {
    // Released first: nothing below may leave the window veiled.
    ui->pushButton_15->setEnabled(true);
    loading_mask->close();
    const QString problem = malformedReplyProblem(map);
    if (!problem.isEmpty()) {
        appendErrorLog(handlerRecord(problem, QDateTime::currentDateTime()));
        popup_msg(QStringLiteral("转换失败"), kFailureStyle);
        return;
    }
    const QString msg = jsonText(map["msg"]);
    if (!jsonKeyEquals(map, "code", 200)) {
        popup_msg(msg, kFailureStyle);
        return;
    }
    bar->hide();
    ui->label_16->hide();
    ui->textEdit_9->setText(jsonText(map["data"]["y_content"]));
    ui->textEdit_10->setText(jsonText(map["data"]["n_content"]));
    clearSameMarks();
    ui->stackedWidget_3->setCurrentIndex(1);
    popup_msg(msg, kSuccessStyle);
}

void Myui::copy_n_content() {
    QApplication::clipboard()->setText(ui->textEdit_10->toPlainText());
    popup_msg(QStringLiteral("复制成功"), kSuccessStyle);
}

void Myui::dpdaochu() {
    const QString text = ui->textEdit_10->toPlainText();
    const QString folder =
        UiPrompts::getExistingDirectory(this, QStringLiteral("选择导出的文件位置"), QStringLiteral("/"));
    if (folder.isEmpty()) {
        popup_msg(QStringLiteral("取消导出"), kSuccessStyle);
        return;
    }
    bool ok = false;
    const QString name =
        UiPrompts::getText(this, QStringLiteral("请输入文件名称"), QStringLiteral("请设置保存的文件名:"),
                           QStringLiteral("这是默认值"), &ok);
    if (!ok) {
        popup_msg(QStringLiteral("取消导出"), kSuccessStyle);
        return;
    }
    switch (exportText(folder, name, text)) {
    case ExportStatus::Written:
        popup_msg(QStringLiteral("导出成功"), kSuccessStyle);
        break;
    case ExportStatus::BadName:
        popup_msg(QStringLiteral("导出失败：文件名不可用"), kFailureStyle);
        break;
    case ExportStatus::WriteFailed:
        popup_msg(QStringLiteral("导出失败：无法写入文件"), kFailureStyle);
        break;
    }
}

void Myui::back_zhuanhuan() {
    ui->stackedWidget_3->setCurrentIndex(0);
}

void Myui::similarity() {
    const double ratio = checkBox_marks->isChecked()
                             ? markSame()
                             : similarityRatio(ui->textEdit_9->toPlainText(), ui->textEdit_10->toPlainText());
    bar->setValue(gaugeValue(ratio));
    bar->show();
    ui->label_16->show();
    sameCheckCurrent = true;
}
