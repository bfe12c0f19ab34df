// 400 files of 3 to 5 KB through the batch worker against the in-process stand-in
// service, each conversion answered after 200 ms, with 1 and with 4 files in flight.
// The run at 4 must leave the same result files, byte for byte, as the run at 1;
// otherwise it is reported as an error. Measures only; never fails on time.
#include "dev_server.h"
#include "function/endpoints.h"
#include "function/function_zh.h"
#include "function/settings.h"
#include "function/worker.h"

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
        const QString sources = dir.path() + QStringLiteral("/sources");
        QDir().mkpath(sources);
        const QString sentences[] = {
            QStringLiteral("今天天气很好，我们一起去公园散步，看见许多孩子在草地上玩耍。"),
            QStringLiteral("老人们坐在长椅上聊天，年轻人在湖边跑步，大家都很享受这个周末。\n"),
            QStringLiteral("中午我们在附近的饭馆吃了一顿饭，味道非常不错，价格也很便宜。"),
        };
        for (int i = 0; i < kFiles; ++i) {
            // 3 to 5 KB of UTF-8: 1000 to 1700 characters.
            const int target = 1000 + (i * 7919) % 700;
            QString text;
            for (int k = i; text.size() < target; ++k)
                text += sentences[k % 3];
            text.truncate(target);
            const QString path = sources + QStringLiteral("/%1.txt").arg(i, 4, 10, QLatin1Char('0'));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(text.toUtf8());
            files << path;
        }
        ServiceOptions options;
        options.port = 0;
        options.stateDir = (dir.path() + QStringLiteral("/state")).toStdString();
        options.quiet = true;
        options.guestDailyQuota = 1000000;
        options.passwordIterations = 1000;
        server = std::make_unique<DevServer>(options);
        server->start();
        Fault delay;
        delay.delayMs = 200;
        server->setFault(endpoints::kConversionPath.toStdString(), delay);
        overrideServiceSettings(
            {QString::fromStdString(server->baseUrl()), QString::fromStdString(server->certificateFile())});
    }
    QString out(int inFlight) const { return dir.path() + QStringLiteral("/out%1").arg(inFlight); }
};

Setup &setup() {
    static Setup *s = new Setup;
    return *s;
}

QMap<QString, QByteArray> folderBytes(const QString &folder) {
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files.insert(QDir(folder).relativeFilePath(path), f.readAll());
    }
    return files;
}

// One batch run as the page starts it for a guest; returns how many files were converted.
int runWorker(int inFlight, const QString &out) {
    auto *worker = new function_zh::BackendThread_piliang(nullptr, QStringLiteral("Ai1"),
                                                          QStringLiteral("False"), QStringLiteral("False"),
                                                          QStringLiteral("False"), setup().files, out);
    worker->setParallel(inFlight);
    QEventLoop loop;
    int converted = 0;
    QObject::connect(worker, &Worker::data, &loop, [&](const ResultMap &map) {
        if (jsonKeyEquals(map, "code", 0))
            loop.quit();
        else if (jsonText(map["state"]) == function_zh::kStateConverted)
            ++converted;
    });
    startWorker(worker);
    loop.exec();
    return converted;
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
        const int converted = runWorker(inFlight, out);
        secondsPerRun[inFlight] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (converted != kFiles)
            state.SkipWithError("a file was not converted");
    }
    if (inFlight != 1 && QFileInfo::exists(s.out(1)) && folderBytes(out) != folderBytes(s.out(1)))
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
