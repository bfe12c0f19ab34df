#pragma once
// An HTML document printed to PDF with Qt's own text layout, for the reports the
// window exports.
#include <QString>

// Lays `html` out on A4 pages and writes the PDF to `path` through QSaveFile, so
// that a failed write leaves any earlier file as it was. False when it cannot be
// written.
bool writeHtmlAsPdf(const QString &path, const QString &html, const QString &title);
