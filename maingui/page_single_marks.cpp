// The single result page's "标出相同内容": the runs of the source that survived
// in the rewrite, marked in both result fields.
#include "main_gui.h"

#include "Lib/WaterRippleProgressBar.h"
#include "function/common_spans.h"
#include "function/similarity.h"

#include <QCheckBox>
#include <QTextEdit>

namespace {
// Light enough that the black text stays as readable as on white.
const QColor kSameBackground(255, 236, 160);

// Extra selections rather than character formats: the document, its undo
// history and anything the user types next stay exactly as they were, and
// copy, export and the hand-over to detection keep reading the plain text.
void mark(QTextEdit *edit, const std::vector<TextSpan> &spans) {
    QTextCharFormat format;
    format.setBackground(kSameBackground);
    QList<QTextEdit::ExtraSelection> selections;
    selections.reserve(int(spans.size()));
    QTextCursor cursor(edit->document());
    for (const TextSpan &span : spans) {
        cursor.setPosition(span.start);
        cursor.setPosition(span.start + span.length, QTextCursor::KeepAnchor);
        selections.append({cursor, format});
    }
    edit->setExtraSelections(selections);
}
} // namespace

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
}

double Myui::markSame() {
    const QString source = ui->textEdit_9->toPlainText();
    const QString rewrite = ui->textEdit_10->toPlainText();
    const SimilarityMatch match = similarityMatch(source, rewrite);
    const CommonSpans spans = commonSpans(source, rewrite, match.blocks);
    mark(ui->textEdit_9, spans.source);
    mark(ui->textEdit_10, spans.rewrite);
    return match.ratio;
}

void Myui::clearSameMarks() {
    ui->textEdit_9->setExtraSelections({});
    ui->textEdit_10->setExtraSelections({});
}

void Myui::sameMarksToggled(bool on) {
    // Ticked after a check (the gauge is up): mark at once, without asking for
    // a second check. Before any check since the last conversion there is
    // nothing to mark yet.
    if (on && !bar->isHidden())
        markSame();
    else
        clearSameMarks();
}
