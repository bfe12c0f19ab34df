#pragma once
// The large text inputs break their lines between words, and a word longer than a line
// anywhere. Qt's layout learns that a word does not fit only by measuring it to its end,
// once for every line it fills, so a run with no break in it costs the square of its
// length: a 1 MiB file of letters held the window for most of a minute. While an input
// holds such a run it breaks every line anywhere, which costs what ordinary text costs;
// the mode is chosen as the text changes, before the layout sees the change.
class QTextEdit;

void breakLongRunsAnywhere(QTextEdit *edit);
