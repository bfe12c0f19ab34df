#include "text_input.h"

#include "long_runs.h"

#include <QMimeData>
#include <QTextCursor>

void TextInput::insertFromMimeData(const QMimeData *source) {
    const QTextCursor selection = textCursor();
    const bool whole =
        selection.selectionStart() == 0 && selection.selectionEnd() >= document()->characterCount() - 1;
    // As Qt would take it: its own rich text or HTML when the input accepts rich text,
    // else the plain text.
    const bool rich = acceptRichText() && source &&
                      (source->hasHtml() || source->hasFormat(QStringLiteral("application/x-qrichtext")));
    if (isReadOnly() || !source || !whole || !(rich || source->hasText())) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    replaceWholeText(this, source->text(), rich ? IncomingText::PlainLikeness : IncomingText::Exact,
                     [this, source](QTextCursor &) { QTextEdit::insertFromMimeData(source); });
    // Qt brings the cursor into view as it inserts, before the text is laid out.
    ensureCursorVisible();
}
