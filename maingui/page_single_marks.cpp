// The single result page's "标出相同内容": the runs of the source that survived
// in the rewrite, marked in both result fields.
#include "main_gui.h"

#include "same_marks.h"

#include <QCheckBox>
#include <QTextEdit>

void Myui::setupSameMarks() {
    // In the free strip between the gauge and the result buttons, centred under
    // the gauge, with the look of the page's other check boxes.
    checkBox_marks = new QCheckBox(QStringLiteral("标出相同内容"), ui->page_5);
    checkBox_marks->setObjectName(QStringLiteral("checkBox_marks"));
    checkBox_marks->setToolTip(QStringLiteral("勾选后相似度检测将标出两边相同的内容"));
    const QRect gauge = ui->horizontalLayoutWidget_13->geometry();
    const int width = checkBox_marks->sizeHint().width();
    checkBox_marks->setGeometry(gauge.center().x() - width / 2, 470, width, 20);
    connect(checkBox_marks, &QCheckBox::toggled, this, &Myui::sameMarksToggled);
    // Marks stand for the last check's texts: an edit to either field leaves them
    // pointing at the wrong characters, and the gauge no longer tells those texts' ratio.
    for (QTextEdit *edit : {ui->textEdit_9, ui->textEdit_10})
        connect(edit, &QTextEdit::textChanged, this, [this] {
            sameCheckCurrent = false;
            clearSameMarks();
        });
}

double Myui::markSame() {
    return markCommonRuns(ui->textEdit_9, ui->textEdit_10);
}

void Myui::clearSameMarks() {
    clearCommonRuns(ui->textEdit_9, ui->textEdit_10);
}

void Myui::sameMarksToggled(bool on) {
    // Ticked after a check: mark at once, without asking for a second check.
    // Before any check since the texts last changed there is nothing to mark yet.
    if (on && sameCheckCurrent)
        markSame();
    else
        clearSameMarks();
}
