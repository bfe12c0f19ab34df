// A batch of 200 files against the in-process stand-in answering each in 50 ms, on a
// disk where every fsync and fdatasync takes 20 ms (run.sh preloads the sync probe):
//   BM_SlowDiskWorker  the batch worker at 1 in flight, with its manifest; the whole
//                      run, beside the 200 x 50 ms the service alone takes
//   BM_SlowDiskWindow  the window's "批量转换" over the same files, with a 10 ms timer
//                      probe on the GUI thread
// Measures only; never fails.
//   run.sh BUILD_DIR (a display, the run folder with icons/)
#include "batch_sources.h"
#include "function/endpoints.h"
#include "maingui/application.h"
#include "maingui/main_gui.h"
#include "maingui/uiprompts.h"
#include "stall_probe.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
constexpr int kFiles = 200;
constexpr int kServiceMs = 50;

struct Setup {
    QTemporaryDir dir;
    QStringList files;
    std::unique_ptr<DevServer> server;
    std::unique_ptr<Myui> window;
    int run = 0;

    Setup() {
        files = writeBatchSources(dir.path() + QStringLiteral("/sources"), kFiles);
        // The slow disk is the client's: the stand-in's own database stands for a remote
        // service and keeps its speed.
        qputenv("MOXU_SYNC_SLOW_PATH", QFile::encodeName(dir.path() + QStringLiteral("/out")));
        server = startBatchStandIn(dir.path() + QStringLiteral("/state"));
        Fault slow;
        slow.delayMs = kServiceMs;
        server->setFault(endpoints::kConversionPath.toStdString(), slow);
    }
    // A fresh output folder per run, so that no run finds an earlier one's results.
    QString freshOut() {
        const QString out = dir.path() + QStringLiteral("/out%1").arg(++run);
        QDir().mkpath(out);
        return out;
    }
};

Setup &setup() {
    static Setup *s = new Setup;
    return *s;
}

void BM_SlowDiskWorker(benchmark::State &state) {
    Setup &s = setup();
    for (auto _ : state)
        if (runBatchWorker(nullptr, s.files, s.freshOut()) != kFiles)
            state.SkipWithError("a file was not converted");
    state.counters["service_ms"] = double(kFiles * kServiceMs);
    state.SetItemsProcessed(state.iterations() * kFiles);
}

double windowStallMs = 0;

void BM_SlowDiskWindow(benchmark::State &state) {
    Setup &s = setup();
    if (!s.window) {
        s.window = std::make_unique<Myui>();
        s.window->show();
        s.window->plwyc();
    }
    Myui &w = *s.window;
    StallProbe probe;
    for (auto _ : state) {
        w.y_list_data = s.files;
        w.ui->lineEdit_5->setText(QStringLiteral("chosen"));
        w.ui->lineEdit_6->setText(s.freshOut());
        probe.start();
        w.ui->pushButton_14->click();
        while (!(w.ui->pushButton_14->isEnabled() && w.ui->progressBar->value() == 100 && !w.pl_backend))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        windowStallMs = std::max(windowStallMs, probe.stop());
    }
    if (w.ui->label_25->text() != QString::number(kFiles))
        state.SkipWithError("the window did not report every file");
    state.counters["stall_ms_max"] = windowStallMs;
    state.SetItemsProcessed(state.iterations() * kFiles);
}
} // namespace

BENCHMARK(BM_SlowDiskWorker)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SlowDiskWindow)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    setHighDpiAttributes();
    MoxuApplication app(argc, argv);
    applyApplicationFont(app);
    if (!std::getenv("MOXU_SYNC_DELAY_MS"))
        std::printf("MOXU_SYNC_DELAY_MS is not set: the disk is not slowed (run it through run.sh)\n");
    setup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("window run: longest GUI stall %.2f ms (goal < 20)\n", windowStallMs);
    benchmark::Shutdown();
    setup().window.reset();
    return 0;
}
