// How long the GUI thread stalls while a single-article conversion runs: a 10 ms
// timer probe records the largest gap between its ticks from the click on "一键转换"
// until the result page is filled, for a 5000-character article and a 5000-character
// rewrite from the loopback fake service. The same probe on the idle window, for
// the same length of time, is the baseline. Measures only; never fails.
//   run.sh BUILD_DIR (a display, the run folder with icons/)
#include "function/worker.h"
#include "maingui/application.h"
#include "maingui/main_gui.h"
#include "qdialog/loading.h"
#include "stall_probe.h"
#include "support/fake_service.h"
#include "window_service.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {
struct Setup {
    std::unique_ptr<FakeService> service;
    std::unique_ptr<Myui> window;
    QString article;
};

Setup &setup() {
    static Setup s = [] {
        Setup s;
        s.service = startWindowService();
        // A realistic article: Chinese sentences with punctuation and line breaks.
        const QString sentence =
            QStringLiteral("今天天气很好，我们一起去公园散步，看见许多孩子在草地上玩耍。\n");
        while (s.article.size() < 5000)
            s.article += sentence;
        s.article.truncate(5000);
        QString rewrite = s.article;
        std::reverse(rewrite.begin(), rewrite.end());
        const ResultMap reply = {
            {"code", 200},
            {"msg", "转换成功"},
            {"data", {{"y_content", s.article.toStdString()}, {"n_content", rewrite.toStdString()}}}};
        s.service->setReply(QStringLiteral("/function/yjwycapi"),
                            FakeReply::json(QByteArray::fromStdString(reply.dump())));
        s.window = std::make_unique<Myui>();
        s.window->show();
        s.window->danpian();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return s;
    }();
    return s;
}

double idleStallMs = 0;
double conversionStallMs = 0;
double conversionDurationMs = 100;

void runEventsUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void BM_ConversionStall(benchmark::State &state) {
    Setup &s = setup();
    StallProbe probe;
    double worst = 0, sum = 0, durationSum = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.window->back_zhuanhuan();
        s.window->ui->textEdit_10->clear();
        s.window->ui->textEdit->setPlainText(s.article);
        runEventsUntil([] { return runningWorkerCount() == 0; }, 5000);
        state.ResumeTiming();
        QElapsedTimer duration;
        duration.start();
        probe.start();
        s.window->ui->pushButton_15->click();
        runEventsUntil(
            [&] {
                return s.window->ui->stackedWidget_3->currentIndex() == 1 &&
                       !s.window->ui->textEdit_10->document()->isEmpty();
            },
            30000);
        const double stall = probe.stop();
        durationSum += double(duration.nsecsElapsed()) / 1e6;
        worst = std::max(worst, stall);
        sum += stall;
        ++n;
    }
    conversionDurationMs = durationSum / std::max(n, 1);
    state.counters["stall_ms_max"] = worst;
    state.counters["stall_ms_mean"] = sum / std::max(n, 1);
    state.counters["click_to_result_ms"] = conversionDurationMs;
    conversionStallMs = worst;
}

// Runs after the conversion so that it probes for as long as a conversion took.
void BM_IdleWindowStall(benchmark::State &state) {
    Setup &s = setup();
    s.window->back_zhuanhuan();
    StallProbe probe;
    double worst = 0, sum = 0;
    int n = 0;
    for (auto _ : state) {
        probe.start();
        QElapsedTimer t;
        t.start();
        runEventsUntil([&] { return t.elapsed() >= qint64(conversionDurationMs); }, 30000);
        const double stall = probe.stop();
        worst = std::max(worst, stall);
        sum += stall;
        ++n;
    }
    idleStallMs = worst;
    state.counters["stall_ms_max"] = worst;
    state.counters["stall_ms_mean"] = sum / std::max(n, 1);
}
} // namespace

BENCHMARK(BM_ConversionStall)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleWindowStall)->Iterations(30)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    setHighDpiAttributes();
    MoxuApplication app(argc, argv);
    applyApplicationFont(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The idle baseline is known only now: print the comparison the goal is about.
    std::printf("longest GUI stall: conversion %.2f ms, idle %.2f ms, above idle %.2f ms (goal < 20)\n",
                conversionStallMs, idleStallMs, conversionStallMs - idleStallMs);
    benchmark::Shutdown();
    setup().window.reset();
    return 0;
}
