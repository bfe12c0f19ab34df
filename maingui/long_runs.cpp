#include "long_runs.h"

#include "function/unbroken_run.h"

#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {
// Many lines of the widest input, so breaking such a run anywhere shows nothing new;
// shorter runs cost the word-boundary layout well under a millisecond each.
constexpr qsizetype kLongestRunBrokenAtWords = 1000;

QTextOption::WrapMode modeFor(const QString &text) {
    return longestUnbrokenRun(text) > kLongestRunBrokenAtWords ? QTextOption::WrapAnywhere
                                                               : QTextOption::WrapAtWordBoundaryOrAnywhere;
}

void setMode(QTextEdit *edit, QTextOption::WrapMode mode) {
    if (mode != edit->wordWrapMode())
        edit->setWordWrapMode(mode);
}

// The text of the paragraphs a change of `added` characters at `from` touched.
QString touchedText(QTextDocument *document, int from, int added) {
    const QTextBlock first = document->findBlock(from);
    const QTextBlock last = document->findBlock(from + added);
    if (!first.isValid() || !last.isValid())
        return document->toPlainText();
    QTextCursor cursor(document);
    cursor.setPosition(first.position());
    cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}
} // namespace

void chooseBreaksFor(QTextEdit *edit, const QString &text) {
    setMode(edit, modeFor(text));
}

void breakLongRunsAnywhere(QTextEdit *edit) {
    // contentsChange comes before the document's layout is told of the change, so the
    // new text is laid out in the mode set here (the text already in is laid out again).
    QObject::connect(edit->document(), &QTextDocument::contentsChange, edit,
                     [edit](int from, int, int added) {
                         QTextDocument *document = edit->document();
                         // Setting, loading, dropping or marking replaces the whole text: the mode is chosen
                         // afresh. An edit inside it only ever turns the anywhere mode on; a run typed away
                         // costs nothing until the text is next replaced.
                         const bool whole = from == 0 && added >= document->characterCount() - 1;
                         const QTextOption::WrapMode mode =
                             modeFor(whole ? document->toPlainText() : touchedText(document, from, added));
                         if (whole || mode == QTextOption::WrapAnywhere)
                             setMode(edit, mode);
                     });
}
