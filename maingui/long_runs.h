#pragma once
// The large text inputs break their lines between words, and a word longer than a line
// anywhere. Qt's layout learns that a word does not fit only by measuring it to its end,
// once for every line it fills, so a run with no break in it costs the square of its
// length: a 1 MiB file of letters held the window for most of a minute. While an input
// holds such a run it breaks every line anywhere, which costs in proportion to the
// length; ordinary text keeps breaking between words.
class QString;
class QTextEdit;

// Follows the edit's text and chooses the mode as it changes, before the change is
// laid out.
void breakLongRunsAnywhere(QTextEdit *edit);

// Sets the mode for `text` before it replaces the edit's whole text. A mode changed
// once the text is in lays that text out a second time, and one paragraph of a
// million letters takes a few hundred milliseconds each time.
void chooseBreaksFor(QTextEdit *edit, const QString &text);
