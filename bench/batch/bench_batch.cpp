// 2000 files of 3 to 5 KB against the in-process stand-in service with no delay.
//   BM_BareLoop     one reused libcurl easy handle: read the file, post the same form
//                   body the client sends, parse the reply, write n_content
//   BM_BatchWorker  BackendThread_piliang over the same files, without a login (plain
//                   client) and with a session
//   BM_WindowRun    the window's "批量转换" over the same files, with a 10 ms timer
//                   probe on the GUI thread, and the log view's heap after 2000 entries
// Prints time per file and the worker / bare ratio. Measures only; never fails.
//   run.sh BUILD_DIR (a display, the run folder with icons/)
#include "batch_sources.h"
#include "dev_server.h"
#include "function/batch_files.h"
#include "function/endpoints.h"
#include "function/form_body.h"
#include "function/function_zh.h"
#include "function/settings.h"
#include "function/text_decode.h"
#include "function/utf8.h"
#include "function/worker.h"
#include "maingui/application.h"
#include "maingui/main_gui.h"
#include "maingui/uiprompts.h"
#include "ratio_reporter.h"
#include "stall_probe.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <curl/curl.h>
#include <fstream>
#include <malloc.h>
#include <memory>

namespace {
constexpr int kFiles = 2000;

struct Setup {
    QTemporaryDir dir;
    QStringList files;
    std::unique_ptr<DevServer> server;
    std::unique_ptr<Myui> window;

    Setup() {
        for (const char *out : {"/bare", "/worker", "/session", "/window"})
            QDir().mkpath(dir.path() + QLatin1String(out));
        files = writeBatchSources(dir.path() + QStringLiteral("/sources"), kFiles);
        server = startBatchStandIn(dir.path() + QStringLiteral("/state"));
    }
    QString out(const char *name) const { return dir.path() + QLatin1Char('/') + QLatin1String(name); }
};

Setup &setup() {
    static Setup *s = new Setup;
    return *s;
}

size_t collect(char *data, size_t size, size_t count, void *user) {
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
}

void BM_BareLoop(benchmark::State &state) {
    Setup &s = setup();
    CURL *easy = curl_easy_init();
    const std::string url = s.server->baseUrl() + endpoints::kConversionPath.toStdString();
    const std::string ca = s.server->certificateFile();
    curl_slist *headers = curl_slist_append(nullptr, "Expect:");
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    const QString out = s.out("bare");
    for (auto _ : state) {
        for (const QString &path : s.files) {
            QFile in(path);
            in.open(QIODevice::ReadOnly);
            const QString text = QString::fromUtf8(in.readAll());
            const QByteArray form = encodeForm(endpoints::conversionFields(
                function_zh::requestMap(QStringLiteral("Ai1"), text), QStringLiteral("False"),
                QStringLiteral("False"), QStringLiteral("False"), endpoints::kBatchMode));
            body.clear();
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(form.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, form.constData());
            long status = 0;
            if (curl_easy_perform(easy) != CURLE_OK ||
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
                state.SkipWithError("bare request failed");
                break;
            }
            const auto reply = nlohmann::json::parse(body);
            if (reply.value("code", 0) != 200) {
                state.SkipWithError("the stand-in refused a conversion");
                break;
            }
            const std::string rewrite = reply["data"]["n_content"].get<std::string>();
            std::ofstream(QString(out + QLatin1Char('/') + path.section(QLatin1Char('/'), -1)).toStdString(),
                          std::ios::binary)
                .write(rewrite.data(), std::streamsize(rewrite.size()));
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
}

// The bare loop's steps with the program's own client in place of the easy handle.
void BM_SessionLoop(benchmark::State &state) {
    Setup &s = setup();
    ServiceSession session;
    const QString out = s.out("bare");
    for (auto _ : state)
        for (const QString &path : s.files) {
            QFile in(path);
            in.open(QIODevice::ReadOnly);
            const QString text = QString::fromUtf8(in.readAll());
            const ServiceReply reply = endpoints::conversion(
                session, function_zh::requestMap(QStringLiteral("Ai1"), text), QStringLiteral("False"),
                QStringLiteral("False"), QStringLiteral("False"), endpoints::kBatchMode);
            const auto map = nlohmann::json::parse(reply.body.toStdString());
            const std::string rewrite = map["data"]["n_content"].get<std::string>();
            std::ofstream(QString(out + QLatin1Char('/') + path.section(QLatin1Char('/'), -1)).toStdString(),
                          std::ios::binary)
                .write(rewrite.data(), std::streamsize(rewrite.size()));
        }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// What the worker does before a request that the bare loop does not: detect and decode.
void BM_ReadAndDecode(benchmark::State &state) {
    Setup &s = setup();
    for (auto _ : state)
        for (const QString &path : s.files) {
            QByteArray bytes;
            readSourceFile(path, &bytes);
            benchmark::DoNotOptimize(decodeText(bytes).text.size());
        }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

int runWorker(const std::shared_ptr<ServiceSession> &session, const QString &out) {
    return runBatchWorker(session, setup().files, out);
}

void BM_BatchWorker(benchmark::State &state) {
    Setup &s = setup();
    const bool withSession = state.range(0) == 1;
    const auto session = withSession ? std::make_shared<ServiceSession>() : nullptr;
    for (auto _ : state)
        if (runWorker(session, s.out(withSession ? "session" : "worker")) != kFiles)
            state.SkipWithError("a file was not converted");
    state.SetItemsProcessed(state.iterations() * kFiles);
}

double windowStallMs = 0;
double logHeapMb = 0;

void BM_WindowRun(benchmark::State &state) {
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
        w.ui->lineEdit_6->setText(s.out("window"));
        UiPrompts::presetChoice(QStringLiteral("a")); // results of an earlier run: overwrite
        probe.start();
        w.ui->pushButton_14->click();
        // Waits for events (the probe ticks every 10 ms); the overload with a time limit
        // would spin and take the CPU from the worker.
        while (!(w.ui->pushButton_14->isEnabled() && w.ui->progressBar->value() == 100 && !w.pl_backend))
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        windowStallMs = std::max(windowStallMs, probe.stop());
        UiPrompts::clearPresets();
    }
    if (w.ui->label_25->text() != QString::number(kFiles))
        state.SkipWithError("the window did not report every file");
    // The log's share of the heap: what clearing it gives back.
    const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
    w.ui->textBrowser->clear();
    QCoreApplication::processEvents();
    malloc_trim(0);
    const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
    logHeapMb = before > after ? double(before - after) / (1024.0 * 1024.0) : 0.0;
    state.counters["stall_ms_max"] = windowStallMs;
    state.counters["log_heap_MB"] = logHeapMb;
    state.SetItemsProcessed(state.iterations() * kFiles);
}

// The window's share alone: 2000 file reports straight into piliang_sig.
void BM_LogAppend(benchmark::State &state) {
    Setup &s = setup();
    if (!s.window) {
        s.window = std::make_unique<Myui>();
        s.window->show();
        s.window->plwyc();
    }
    for (auto _ : state) {
        s.window->ui->textBrowser->clear();
        for (int i = 1; i <= kFiles; ++i) {
            ResultMap report = {{"code", 100},
                                {"title", "0001.txt"},
                                {"file_num", i},
                                {"jindu", 100.0 * i / kFiles},
                                {"state", "转换成功"}};
            s.window->piliang_sig(report);
            QCoreApplication::processEvents();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

} // namespace

BENCHMARK(BM_BareLoop)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatchWorker)
    ->ArgName("session")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SessionLoop)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAndDecode)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LogAppend)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowRun)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    setHighDpiAttributes();
    MoxuApplication app(argc, argv);
    applyApplicationFont(app);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    setup();
    initializeInterleaved(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto perFile = [&](const std::string &name) { return reporter.median(name) / kFiles; };
    const double bare = perFile("BM_BareLoop");
    const double plain = perFile("BM_BatchWorker/session:0");
    const double session = perFile("BM_BatchWorker/session:1");
    std::printf("ms per file to read and decode: %.3f\n", perFile("BM_ReadAndDecode"));
    std::printf("ms per file: bare libcurl %.3f, worker without login %.3f, worker with a session %.3f\n",
                bare, plain, session);
    if (bare > 0)
        std::printf("worker / bare: without login %.3f, with a session %.3f (goal <= 1.1)\n", plain / bare,
                    session / bare);
    std::printf("window run: longest GUI stall %.2f ms (goal < 20), log view heap after %d entries %.2f MB "
                "(goal < 20)\n",
                windowStallMs, kFiles, logHeapMb);
    benchmark::Shutdown();
    setup().window.reset();
    return 0;
}
