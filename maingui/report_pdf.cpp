#include "report_pdf.h"

#include "function/error_log.h"
#include "function/utf8.h"

#include <QBuffer>
#include <QDateTime>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <utility>

QByteArray htmlAsPdf(const QString &html, const QString &title) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer finishes the PDF when the document's painter ends, inside print().
        QPdfWriter writer(&buffer);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("墨序AI伪原创"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
        QTextDocument document;
        document.setHtml(html);
        document.print(&writer);
    }
    return buffer.data();
}

ReportWriter::ReportWriter(QString path, DetectionReport report, Format format, QObject *parent)
    : Worker(parent), path(std::move(path)), report(std::move(report)), format(format) {}

void ReportWriter::work() {
    const QString html = detectionReportHtml(report);
    const QByteArray bytes = format == Format::Pdf ? htmlAsPdf(html, QStringLiteral("原创度检测报告"))
                                                   : QByteArray::fromStdString(qstringToUtf8(html));
    QString error;
    const bool written = saveFileAtomically(path, bytes, &error);
    // The toast only asks for another place; the log keeps why (a full disk, say).
    if (!written)
        appendErrorLog(handlerRecord(error, QDateTime::currentDateTime()));
    ResultMap result;
    result["code"] = written ? 200 : 500;
    emit data(result);
}
