// 400 files of 3 to 5 KB through the batch worker against the in-process stand-in
// service, each conversion answered after 200 ms, with 1 and with 4 files in flight.
// The run at 4 must leave the same result files, byte for byte, as the run at 1;
// otherwise it is reported as an error. Measures only; never fails on time.
#include "batch_sources.h"
#include "dev_server.h"
#include "function/endpoints.h"
#include "function/function_zh.h"
#include "function/settings.h"
#include "function/worker.h"
#include "support/folder_bytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QMap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {
constexpr int kFiles = 400;

struct Setup {
    QTemporaryDir dir;
    QStringList files;
    std::unique_ptr<DevServer> server;

    Setup() {
        files = writeBatchSources(dir.path() + QStringLiteral("/sources"), kFiles);
        server = startBatchStandIn(dir.path() + QStringLiteral("/state"));
        Fault delay;
        delay.delayMs = 200;
        server->setFault(endpoints::kConversionPath.toStdString(), delay);
    }
    QString out(int inFlight) const { return dir.path() + QStringLiteral("/out%1").arg(inFlight); }
};

Setup &setup() {
    static Setup *s = new Setup;
    return *s;
}

std::map<int, double> secondsPerRun;

void BM_BatchInFlight(benchmark::State &state) {
    Setup &s = setup();
    const int inFlight = int(state.range(0));
    const QString out = s.out(inFlight);
    for (auto _ : state) {
        state.PauseTiming();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        state.ResumeTiming();
        const auto started = std::chrono::steady_clock::now();
        const int converted = runBatchWorker(nullptr, s.files, out, inFlight);
        secondsPerRun[inFlight] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (converted != kFiles)
            state.SkipWithError("a file was not converted");
    }
    // The manifests differ in their paths and times; the results must not.
    if (inFlight != 1 && QFileInfo::exists(s.out(1)) &&
        folderBytes(out, kManifestName) != folderBytes(s.out(1), kManifestName))
        state.SkipWithError("the result files differ from the run with one file in flight");
    state.SetItemsProcessed(state.iterations() * kFiles);
}
} // namespace

// The run at 1 goes first: the run at 4 is compared with its files.
BENCHMARK(BM_BatchInFlight)
    ->ArgName("in_flight")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    setup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (secondsPerRun.count(1) && secondsPerRun.count(4) && secondsPerRun[4] > 0)
        std::printf(
            "%d files, 200 ms a conversion: %.1f s at 1 in flight, %.1f s at 4: %.2fx faster (goal >= 3.5)\n",
            kFiles, secondsPerRun[1], secondsPerRun[4], secondsPerRun[1] / secondsPerRun[4]);
    benchmark::Shutdown();
    return 0;
}
