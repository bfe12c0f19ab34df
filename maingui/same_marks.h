#pragma once
// Marks what two text fields have in common, without changing their texts.
#include <QColor>

class QTextEdit;

// Light enough that the black text stays as readable as on white.
inline const QColor kSameBackground(255, 236, 160);

// Marks, in both fields, the runs of at least four code points that the
// similarity measure finds in common between their plain texts; returns the
// ratio of the same pass.
double markCommonRuns(QTextEdit *source, QTextEdit *rewrite);
void clearCommonRuns(QTextEdit *source, QTextEdit *rewrite);
