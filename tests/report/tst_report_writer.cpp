// The report worker off the GUI thread: HTML and PDF written at the same time
// as the GUI thread lays out text of its own (both use the font database), and
// a file that cannot be written.
#include "function/function_jiance.h"
#include "maingui/report_pdf.h"
#include "support/timing.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

namespace {
DetectionReport sampleReport() {
    DetectionReport report{
        QDateTime::currentDateTime(), QStringLiteral("第一段，第二段<b>，第三段"), std::nullopt, 61.33, {}};
    report.rows[0] = {QStringLiteral("第一段"), 90, detection::kLightRepeat};
    report.rows[1] = {QStringLiteral("第二段<b>"), 60, detection::kMediumRepeat};
    report.rows[2] = {QStringLiteral("第三段"), 34, detection::kHeavyRepeat};
    return report;
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestReportWriter : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { registerResultMapType(); }
    void writesBothFormatsBesideTheGuiThread();
    void unwritablePathGives500();
};

void TestReportWriter::writesBothFormatsBesideTheGuiThread() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString html = dir.filePath(QStringLiteral("r.html"));
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    auto *htmlWriter = new ReportWriter(html, sampleReport(), ReportWriter::Format::Html);
    auto *pdfWriter = new ReportWriter(pdf, sampleReport(), ReportWriter::Format::Pdf);
    QSignalSpy htmlDone(htmlWriter, &Worker::data);
    QSignalSpy pdfDone(pdfWriter, &Worker::data);
    startWorker(htmlWriter);
    startWorker(pdfWriter);
    for (int i = 0; i < 20; ++i) {
        QTextDocument document;
        document.setHtml(detectionReportHtml(sampleReport()));
        QVERIFY(document.size().height() > 0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(htmlDone.size() + pdfDone.size(), 2, kMustHappenMs);
    QCOMPARE(htmlDone.at(0).at(0).value<ResultMap>().value("code", 0), 200);
    QCOMPARE(pdfDone.at(0).at(0).value<ResultMap>().value("code", 0), 200);
    QVERIFY(readAll(html).startsWith("<!DOCTYPE html>"));
    QVERIFY(readAll(pdf).startsWith("%PDF"));
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
}

void TestReportWriter::unwritablePathGives500() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto *writer = new ReportWriter(dir.filePath(QStringLiteral("missing/r.pdf")), sampleReport(),
                                    ReportWriter::Format::Pdf);
    QSignalSpy done(writer, &Worker::data);
    startWorker(writer);
    QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, kMustHappenMs);
    QCOMPARE(done.at(0).at(0).value<ResultMap>().value("code", 0), 500);
    QVERIFY(QDir(dir.path()).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
}

QTEST_MAIN(TestReportWriter)
#include "tst_report_writer.moc"
