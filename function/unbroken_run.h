#pragma once
// Where a text may break into lines, as Qt's text layout finds it (Unicode line
// breaking): a space, the gap between two Chinese characters, a hyphen.
#include <QString>

// The length, in UTF-16 units, of the longest stretch of `text` that holds no place
// where a line may break: a word, or a run of letters or digits with no space in it.
qsizetype longestUnbrokenRun(const QString &text);
