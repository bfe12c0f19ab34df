#include "text_input.h"

#include "long_runs.h"

#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>

void TextInput::insertFromMimeData(const QMimeData *source) {
    const QTextCursor selection = textCursor();
    const bool whole =
        selection.selectionStart() == 0 && selection.selectionEnd() >= document()->characterCount() - 1;
    if (isReadOnly() || !source || !whole) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    // What Qt would make of it: Markdown offered first, its own rich text or HTML when
    // the input accepts rich text, else the plain text.
    const QStringList formats = source->formats();
    const bool rich = (!formats.isEmpty() && formats.constFirst() == QLatin1String("text/markdown")) ||
                      (acceptRichText() &&
                       (source->hasHtml() || source->hasFormat(QStringLiteral("application/x-qrichtext"))));
    const QString text = source->text();
    if (rich) {
        replaceWholeText(this, text, IncomingText::PlainLikeness,
                         [this, source](QTextCursor &) { QTextEdit::insertFromMimeData(source); });
    } else if (!text.isNull()) {
        // Qt's own plain-text paste, without its look for the cursor before the text is
        // laid out: in one paragraph of a million letters every such look measures the
        // whole paragraph again.
        replaceWholeText(this, text, IncomingText::Exact, [this, &text](QTextCursor &) {
            textCursor().insertFragment(QTextDocumentFragment::fromPlainText(text));
        });
    } else {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    // In view once the text is laid out, where Qt's own paste leaves it.
    ensureCursorVisible();
}
