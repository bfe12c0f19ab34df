#include "unbroken_run.h"

#include <QTextBoundaryFinder>
#include <algorithm>

qsizetype longestUnbrokenRun(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype longest = 0;
    qsizetype last = 0;
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        longest = std::max(longest, at - last);
        last = at;
    }
    return longest;
}
