#include "same_marks.h"

#include "function/common_spans.h"
#include "function/similarity.h"

#include <QTextEdit>

namespace {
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

double markCommonRuns(QTextEdit *source, QTextEdit *rewrite) {
    // A document's positions are those of its plain text: one per UTF-16
    // unit, one per paragraph break.
    const QString a = source->toPlainText();
    const QString b = rewrite->toPlainText();
    const SimilarityMatch match = similarityMatch(a, b);
    const CommonSpans spans = commonSpans(a, b, match.blocks);
    mark(source, spans.source);
    mark(rewrite, spans.rewrite);
    return match.ratio;
}

void clearCommonRuns(QTextEdit *source, QTextEdit *rewrite) {
    source->setExtraSelections({});
    rewrite->setExtraSelections({});
}
