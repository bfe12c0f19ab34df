// The batch page's originality check: each result rated piece by piece as it is
// written and its weak pieces rewritten until it reaches a minimum score.
#include "main_gui.h"

#include "function/article_source.h"
#include "function/splitting.h"
#include "toast_styles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

namespace {
QSpinBox *checkSpinBox(QWidget *parent, const QString &name, int minimum, int maximum, int value,
                       const QSpinBox *look) {
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, maximum);
    box->setValue(value);
    box->setStyleSheet(look->styleSheet());
    box->setMinimumWidth(look->minimumWidth());
    box->setEnabled(false);
    return box;
}
} // namespace

void Myui::setupBatchCheck() {
    // Left of the start row, in the band's free space, right-aligned to it.
    auto *band = new QWidget(ui->frame_4);
    band->setObjectName(QStringLiteral("widget_batchCheck"));
    auto *layout = new QHBoxLayout(band);
    layout->setContentsMargins(0, 0, 0, 0);
    checkBox_batchCheck = new QCheckBox(QStringLiteral("转换后检测原创度"), band);
    checkBox_batchCheck->setObjectName(QStringLiteral("checkBox_batchCheck"));
    checkBox_batchCheck->setToolTip(QStringLiteral("转换后按原创检测页的拆分方式检测每篇结果，低于最低分时改"
                                                   "写重复部分并重新检测（需登录，改写另耗积分）"));
    spinBox_batchMinimum =
        checkSpinBox(band, QStringLiteral("spinBox_batchMinimum"), 0, 100, 70, ui->spinBox);
    spinBox_batchMinimum->setToolTip(QStringLiteral("每篇结果应达到的原创度"));
    spinBox_batchRounds = checkSpinBox(band, QStringLiteral("spinBox_batchRounds"), 0, 5, 2, ui->spinBox);
    spinBox_batchRounds->setToolTip(QStringLiteral("未达到最低分时最多改写几轮"));
    layout->addWidget(checkBox_batchCheck);
    layout->addSpacing(6);
    layout->addWidget(new QLabel(QStringLiteral("最低"), band));
    layout->addWidget(spinBox_batchMinimum);
    layout->addWidget(new QLabel(QStringLiteral("轮数"), band));
    layout->addWidget(spinBox_batchRounds);
    const QRect row = ui->horizontalLayoutWidget_6->geometry();
    const QSize size = band->sizeHint();
    band->setGeometry(row.left() - 16 - size.width(), row.top() + (row.height() - size.height()) / 2,
                      size.width(), size.height());
    connect(checkBox_batchCheck, &QCheckBox::toggled, spinBox_batchMinimum, &QWidget::setEnabled);
    connect(checkBox_batchCheck, &QCheckBox::toggled, spinBox_batchRounds, &QWidget::setEnabled);
}

bool Myui::batchCheckSettings(std::optional<rewriting::LoopSettings> *settings) {
    settings->reset();
    if (!checkBox_batchCheck->isChecked())
        return true;
    // Ratings and rewrites are a member's: a guest run would fail every file after paying
    // for its conversion.
    if (!session) {
        popup_msg(QStringLiteral("检测原创度需要登录，请登录后使用"), kFailureStyle);
        return false;
    }
    rewriting::LoopSettings check;
    check.minimum = spinBox_batchMinimum->value();
    check.maxRounds = spinBox_batchRounds->value();
    if (!ui->radioButton_10->isChecked()) {
        check.width = ui->spinBox->value();
        if (*check.width < 1) {
            popup_msg(QStringLiteral("拆分字数不能为0"), kFailureStyle);
            return false;
        }
    }
    *settings = check;
    return true;
}

int Myui::checkPieceCount(const QStringList &files, const std::optional<int> &width) {
    int pieces = 0;
    for (const QString &file : files) {
        const ArticleSource source = readArticleSource(file);
        if (source.status != ArticleSource::Status::Read)
            continue;
        pieces +=
            int(width ? splitByWidth(source.text, *width).size() : splitAtPunctuation(source.text).size());
    }
    return pieces;
}
