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

// The edit whose whole text replaceWholeText is putting in, the layout chosen for it.
const QTextEdit *replacing = nullptr;

bool holdsLongRun(const QString &text) {
    return longestUnbrokenRun(text) > kLongestRunBrokenAtWords;
}

// Each change lays the document's text out again: the mode comes first, since the
// shaping left out in a word-boundary layout of a long run would still cost its square.
void useLayoutFor(QTextEdit *edit, bool longRun) {
    const QTextOption::WrapMode mode =
        longRun ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (mode != edit->wordWrapMode())
        edit->setWordWrapMode(mode);
    QTextDocument *document = edit->document();
    QFont font = document->defaultFont();
    const int strategy = longRun ? font.styleStrategy() | QFont::PreferNoShaping
                                 : font.styleStrategy() & ~QFont::PreferNoShaping;
    if (strategy != font.styleStrategy()) {
        font.setStyleStrategy(QFont::StyleStrategy(strategy));
        document->setDefaultFont(font);
    }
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

void replaceWholeText(QTextEdit *edit, const QString &text, IncomingText known,
                      const std::function<void(QTextCursor &)> &insert) {
    const bool longRun = holdsLongRun(text);
    QTextCursor cursor(edit->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    // With the old text gone a change of layout lays out nothing; before, it would lay
    // the old text out in the new mode, and a long run at word boundaries takes most of
    // a minute.
    useLayoutFor(edit, longRun);
    // A long run all but always overflows the input. With the scroll bar shown first,
    // the text is laid out at the width it keeps, instead of once more as the bar
    // appears; the policy goes back once the text is in, and the bar stays as needed.
    const Qt::ScrollBarPolicy policy = edit->verticalScrollBarPolicy();
    const bool barFirst = longRun && policy == Qt::ScrollBarAsNeeded;
    if (barFirst)
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    insert(cursor);
    replacing = known == IncomingText::Exact ? edit : nullptr;
    cursor.endEditBlock();
    replacing = nullptr;
    if (barFirst)
        edit->setVerticalScrollBarPolicy(policy);
}

void breakLongRunsAnywhere(QTextEdit *edit) {
    // contentsChange comes before the document's layout is told of the change, but a
    // layout chosen here lays out the text already in once more: replaceWholeText
    // chooses it before the text goes in.
    QObject::connect(
        edit->document(), &QTextDocument::contentsChange, edit, [edit](int from, int, int added) {
            QTextDocument *document = edit->document();
            // Setting, loading, dropping or marking replaces the whole text: the layout is
            // chosen afresh. An edit inside it only ever turns the long-run layout on; a run
            // typed away costs nothing until the text is next replaced.
            const bool whole = from == 0 && added >= document->characterCount() - 1;
            if (whole && replacing == edit)
                return;
            const bool longRun =
                holdsLongRun(whole ? document->toPlainText() : touchedText(document, from, added));
            if (whole || longRun)
                useLayoutFor(edit, longRun);
        });
}
