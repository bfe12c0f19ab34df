#pragma once
// The detection report written in the background: laying a long report out for
// PDF takes seconds (about 18 s for 9 000 pieces), which the window must not wait
// for.
#include "function/detection_report.h"
#include "function/worker.h"

#include <QByteArray>
#include <QString>

// Lays `html` out on A4 pages with Qt's own text layout and gives the PDF's
// bytes. Usable outside the GUI thread.
QByteArray htmlAsPdf(const QString &html, const QString &title);

// Writes the report to `path` as HTML or PDF. The file is written only once the
// whole report is made, through QSaveFile, so a program that quits while the PDF
// is being laid out leaves no partial file. Emits {code 200} when it is written,
// {code 500}, after a record of why in the error log, when it cannot be.
class ReportWriter : public Worker {
    Q_OBJECT
public:
    enum class Format { Html, Pdf };
    ReportWriter(QString path, DetectionReport report, Format format, QObject *parent = nullptr);

protected:
    void work() override;

private:
    const QString path;
    const DetectionReport report;
    const Format format;
};
