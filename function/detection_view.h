#pragma once
// What the detection page shows, decided without a widget: the score's rich text
// and the document that marks one piece in the input.
#include <QString>

// `text` as HTML text: "&", "<", ">" escaped and a line feed as <br />, so that Qt's
// reader gives the same plain text back; with `quotes` also both quote characters,
// for text that may stand in an attribute.
QString escapeHtmlText(const QString &text, bool quotes = false);

// The score written by scoreText, in its grade's colour: red, orange or green.
QString scoreRichText(double score);
// What stands before the new score once the weak pieces were rewritten: the caption,
// then the score before in its colour and an arrow ("整篇原创评分：62.5% → ").
QString scoreBeforeRichText(const QString &caption, double before);

// The input as one rich-text document with `piece` marked where it starts at `at`
// (an index into `text`, in UTF-16 units as QString::indexOf gives it). The three
// runs of text are escaped ("&", "<", ">", and a line feed as <br />), so the
// document's plain text is `text` again.
QString markedPieceHtml(const QString &text, qsizetype at, const QString &piece);
