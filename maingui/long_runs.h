#pragma once
// The large text inputs break their lines between words, and a word longer than a line
// anywhere. Qt's layout learns that a word does not fit only by measuring it to its end,
// once for every line it fills, so a run with no break in it costs the square of its
// length: a 1 MiB file of letters held the window for most of a minute. While an input
// holds such a run it breaks every line anywhere, which costs in proportion to the
// length, and leaves out the shaping that only refines the look of Latin letters
// (kerning, ligatures), which is most of what remains: the run is one paragraph, laid
// out at once. Ordinary text keeps breaking between words and keeps its shaping.
#include <functional>

class QString;
class QTextCursor;
class QTextEdit;

// Follows the edit's text and chooses its layout as it changes, before the change is
// laid out.
void breakLongRunsAnywhere(QTextEdit *edit);

// What the caller of replaceWholeText knows of the text going in.
enum class IncomingText {
    Exact,         // the text itself
    PlainLikeness, // the plain form of rich text: the layout is checked again once it is in
};

// Replaces the edit's whole text, as one undo step, by what `insert` puts in at the
// cursor it is given, in the document emptied of its old text. The layout is chosen for
// `text` first, so that the text is laid out once, in the mode and at the width it
// keeps: a mode changed while the old text is still in lays that out again, and a
// million letters take well over 100 ms for each pass.
void replaceWholeText(QTextEdit *edit, const QString &text, IncomingText known,
                      const std::function<void(QTextCursor &)> &insert);
