// What exporting a detection report costs on the GUI thread, for a short article
// (5 000 characters, 228 pieces at width 22) and for the longest run the
// detection benchmark makes (200 000 characters, 9 091 pieces): building the
// HTML, and laying it out as PDF (in memory). Measures only; never fails.
//   bench/report/run.sh BUILD_DIR
#include "function/detection_report.h"
#include "function/function_jiance.h"
#include "function/splitting.h"
#include "maingui/report_pdf.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {
DetectionReport makeReport(int length) {
    static const QString sentence =
        QStringLiteral("这是一段用于检测的文字，内容<b>重复</b>与否由服务来判断。\n");
    DetectionReport report;
    report.started = QDateTime::currentDateTime();
    while (report.text.size() < length)
        report.text += sentence;
    report.text.truncate(length);
    report.width = 22;
    const QStringList pieces = splitByWidth(report.text, 22);
    for (int i = 0; i < pieces.size(); ++i) {
        const int percentage = (i * 37) % 100;
        report.rows[i] = DetectionReportRow{pieces[i], percentage, detection::repeatLabel(percentage)};
    }
    report.score = 49.5;
    return report;
}

void BM_Html(benchmark::State &state) {
    const DetectionReport report = makeReport(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(detectionReportHtml(report));
    state.counters["pieces"] = double(report.rows.size());
}

void BM_Pdf(benchmark::State &state) {
    const DetectionReport report = makeReport(int(state.range(0)));
    const QString html = detectionReportHtml(report);
    for (auto _ : state)
        benchmark::DoNotOptimize(htmlAsPdf(html, QStringLiteral("r")));
    state.counters["pieces"] = double(report.rows.size());
}
} // namespace

BENCHMARK(BM_Html)->Arg(5000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pdf)->Arg(5000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
