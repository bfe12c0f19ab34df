// A long batch: 20 000 files at 4 in flight against the in-process stand-in, with the
// run's manifest. Reports the resident memory's growth from file 1000 to the last file
// and the time per file of the first and the last 1000 files. Takes minutes; run.sh
// runs it only when MOXU_BENCH_LONG=1. Measures only; never fails.
#include "batch_sources.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

namespace {
constexpr int kFiles = 20000;
constexpr int kWindow = 1000;

double residentMb() {
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_LongRun(benchmark::State &state) {
    QTemporaryDir dir;
    const QStringList files = writeBatchSources(dir.path() + QStringLiteral("/sources"), kFiles);
    const auto server = startBatchStandIn(dir.path() + QStringLiteral("/state"));
    double rssAt1000 = 0;
    double rssAtEnd = 0;
    qint64 firstMs = 0;
    qint64 lastStartMs = 0;
    qint64 endMs = 0;
    for (auto _ : state) {
        const QString out = dir.path() + QStringLiteral("/out");
        QDir().mkpath(out);
        QElapsedTimer clock;
        clock.start();
        const int converted = runBatchWorker(nullptr, files, out, 4, [&](const ResultMap &map) {
            const int number = map.value("file_num", 0);
            if (number == kWindow) {
                firstMs = clock.elapsed();
                rssAt1000 = residentMb();
            } else if (number == kFiles - kWindow) {
                lastStartMs = clock.elapsed();
            } else if (number == kFiles) {
                endMs = clock.elapsed();
                rssAtEnd = residentMb();
            }
        });
        if (converted != kFiles)
            state.SkipWithError("a file was not converted");
    }
    state.counters["rss_growth_MB"] = rssAtEnd - rssAt1000;
    state.counters["first_ms_per_file"] = double(firstMs) / kWindow;
    state.counters["last_ms_per_file"] = double(endMs - lastStartMs) / kWindow;
    state.SetItemsProcessed(state.iterations() * kFiles);
}
} // namespace

BENCHMARK(BM_LongRun)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    registerResultMapType();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
