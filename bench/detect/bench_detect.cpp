// One detection run of a 200 000-character text split at width 22 (9 091 pieces)
// through the window against the loopback fake service, measured three ways:
//   - wall time per piece, beside a bare libcurl loop posting the same bodies over
//     one reused, already connected handle (the loop runs before and after the
//     window's run; their mean is the baseline), with a ServiceSession loop and the worker alone in between
//     to show where any difference comes from;
//   - the GUI thread's longest stall while the table fills (a 10 ms timer probe);
//   - whether a row costs more as rows pile up: the time between row arrivals in
//     the run, and the time jiance_sig itself takes per row on a table filled
//     directly, each over the first and the last 1 000 rows.
// Seven rounds, medians reported: the machine may be shared.
// Measures only; never fails.
//   run.sh BUILD_DIR (a display, the run folder with icons/)
#include "bare_curl.h"
#include "detect/detect_fixture.h"
#include "event_wait.h"
#include "function/endpoints.h"
#include "function/form_body.h"
#include "function/function_jiance.h"
#include "function/splitting.h"
#include "function/worker.h"
#include "maingui/application.h"
#include "maingui/main_gui.h"
#include "median.h"
#include "stall_probe.h"
#include "window_service.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <time.h>
#include <vector>

namespace {
constexpr int kTextLength = 200000;
constexpr int kWidth = 22;
constexpr int kEdgeRows = 1000;

QString article() {
    const QString sentence = QStringLiteral("今天天气很好，我们一起去公园散步，看见许多孩子在草地上玩耍。\n");
    QString text;
    while (text.size() < kTextLength)
        text += sentence;
    text.truncate(kTextLength);
    return text;
}

struct Setup {
    std::unique_ptr<FakeService> service;
    QString text;
    QStringList pieces;
};

Setup &setup() {
    static Setup s = [] {
        Setup s;
        s.service = startWindowService();
        servePieces(*s.service, [](const QString &piece, int id) { return rated(piece, id, "72.5"); });
        s.text = article();
        s.pieces = splitByWidth(s.text, kWidth);
        return s;
    }();
    return s;
}

// The same piece bodies and end post over one reused easy handle; milliseconds in all.
double bareLoopMs() {
    Setup &s = setup();
    BareCurl bare(s.service->baseUrl(), s.service->caFile());
    const std::string pieceUrl = bare.url(kPiecePath);
    const std::string endUrl = bare.url(kEndPath);
    std::vector<QByteArray> forms;
    forms.reserve(size_t(s.pieces.size()));
    for (int i = 0; i < s.pieces.size(); ++i)
        forms.push_back(encodeForm(
            {{QStringLiteral("data"), s.pieces.at(i)}, {QStringLiteral("id"), QString::number(i)}}));
    bare.warmUp(endUrl);
    QElapsedTimer t;
    t.start();
    for (const QByteArray &form : forms)
        // The window parses every reply; so does the baseline.
        if (!bare.post(pieceUrl, form))
            std::fprintf(stderr, "bare request failed\n");
    bare.post(endUrl, QByteArray());
    return double(t.nsecsElapsed()) / 1e6;
}

double threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

double meanOf(const std::vector<double> &v, size_t from, size_t to) {
    if (to <= from)
        return 0;
    return std::accumulate(v.begin() + long(from), v.begin() + long(to), 0.0) / double(to - from);
}

// One entry per round; the report gives the medians.
struct Figures {
    int pieces = 0;
    std::vector<double> bareMsPerPiece, sessionMsPerPiece, workerMsPerPiece, windowMsPerPiece, stallMs;
    std::vector<double> guiCpuUsPerPiece; // the GUI thread's own time in the window's run
    std::vector<double> arrivalFirstUs, arrivalLastUs, slotFirstUs, slotLastUs;
} figures;

// The same requests through a ServiceSession on this thread, each reply parsed as
// the worker parses it; milliseconds in all.
double sessionLoopMs() {
    Setup &s = setup();
    ServiceSession session(s.service->settings());
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < s.pieces.size(); ++i)
        benchmark::DoNotOptimize(readJsonObject(endpoints::detectPiece(session, s.pieces.at(i), i)));
    endpoints::detectionEnd(session);
    return double(t.nsecsElapsed()) / 1e6;
}

// The worker without the window: its maps are received and dropped; milliseconds in all.
double workerAloneMs() {
    Setup &s = setup();
    auto *worker =
        new BackendThread_jiance(std::make_shared<ServiceSession>(s.service->settings()), s.text, kWidth);
    bool ended = false;
    QObject context;
    QObject::connect(worker, &Worker::data, &context, [&ended](const ResultMap &map) {
        if (map.value("code", -1) == 0)
            ended = true;
    });
    QElapsedTimer t;
    t.start();
    startWorker(worker);
    runEventsUntil([&] { return ended; }, 600000);
    return double(t.nsecsElapsed()) / 1e6;
}

void BM_DetectionRun(benchmark::State &state) {
    Setup &s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        // Warm the fake service and the connection pool, then take the first baseline.
        {
            ServiceSession warm(s.service->settings());
            for (int i = 0; i < 500; ++i)
                warm.postForm(kPiecePath, {{"data", "warm"}, {"id", "0"}});
        }
        const double bareBefore = bareLoopMs();
        figures.sessionMsPerPiece.push_back(sessionLoopMs() / double(s.pieces.size()));
        figures.workerMsPerPiece.push_back(workerAloneMs() / double(s.pieces.size()));

        Myui window;
        window.show();
        window.ycdjc();
        window.session = std::make_shared<ServiceSession>(s.service->settings());
        window.ui->textEdit_5->setPlainText(s.text);
        runEventsUntil([] { return false; }, 300);
        QTableWidget *table = window.ui->tableWidget_2;
        std::vector<qint64> arrivals;
        arrivals.reserve(size_t(s.pieces.size()));
        QElapsedTimer clock;
        QObject::connect(table->model(), &QAbstractItemModel::rowsInserted, table,
                         [&] { arrivals.push_back(clock.nsecsElapsed()); });
        StallProbe probe;
        state.ResumeTiming();

        clock.start();
        const double guiCpuBefore = threadCpuUs();
        probe.start();
        window.ui->pushButton_19->click();
        runEventsUntil([&] { return window.ui->pushButton_19->isEnabled(); }, 600000);
        const double runMs = double(clock.nsecsElapsed()) / 1e6;
        figures.guiCpuUsPerPiece.push_back((threadCpuUs() - guiCpuBefore) / double(s.pieces.size()));
        figures.stallMs.push_back(probe.stop());

        state.PauseTiming();
        const double bareAfter = bareLoopMs();
        figures.pieces = int(s.pieces.size());
        figures.bareMsPerPiece.push_back((bareBefore + bareAfter) / 2 / figures.pieces);
        figures.windowMsPerPiece.push_back(runMs / figures.pieces);
        std::vector<double> gapsUs;
        for (size_t i = 1; i < arrivals.size(); ++i)
            gapsUs.push_back(double(arrivals[i] - arrivals[i - 1]) / 1e3);
        figures.arrivalFirstUs.push_back(meanOf(gapsUs, 0, std::min<size_t>(kEdgeRows, gapsUs.size())));
        figures.arrivalLastUs.push_back(
            meanOf(gapsUs, gapsUs.size() - std::min<size_t>(kEdgeRows, gapsUs.size()), gapsUs.size()));
        if (int(arrivals.size()) != figures.pieces)
            std::fprintf(stderr, "rows inserted: %zu of %d\n", arrivals.size(), figures.pieces);

        // The slot alone, on a fresh table: the time per row, first and last 1 000.
        table->setRowCount(0);
        std::vector<double> slotUs;
        slotUs.reserve(size_t(s.pieces.size()));
        QElapsedTimer slot;
        for (int i = 0; i < s.pieces.size(); ++i) {
            const ResultMap map = {{"code", 200},
                                   {"ycl", 72.5},
                                   {"id", i},
                                   {"keyword", qstringToUtf8(s.pieces.at(i))},
                                   {"ycl_jg", "少量重复"},
                                   {"ycd", runningScore(72.0 * (i + 1), figures.pieces)}};
            slot.start();
            window.jiance_sig(map);
            slotUs.push_back(double(slot.nsecsElapsed()) / 1e3);
            // Let the table paint as it would between replies.
            if (i % 50 == 0)
                QCoreApplication::processEvents();
        }
        figures.slotFirstUs.push_back(meanOf(slotUs, 0, kEdgeRows));
        figures.slotLastUs.push_back(meanOf(slotUs, slotUs.size() - kEdgeRows, slotUs.size()));
        runEventsUntil([] { return runningWorkerCount() == 0; }, 10000);
        state.ResumeTiming();
    }
    state.counters["window_ms_per_piece"] = figures.windowMsPerPiece.back();
    state.counters["bare_ms_per_piece"] = figures.bareMsPerPiece.back();
    state.counters["stall_ms_max"] = figures.stallMs.back();
    state.counters["gui_cpu_us_per_piece"] = figures.guiCpuUsPerPiece.back();
    state.counters["arrival_first_us"] = figures.arrivalFirstUs.back();
    state.counters["arrival_last_us"] = figures.arrivalLastUs.back();
    state.counters["slot_first_us"] = figures.slotFirstUs.back();
    state.counters["slot_last_us"] = figures.slotLastUs.back();
}
} // namespace

BENCHMARK(BM_DetectionRun)->Iterations(1)->Repetitions(7)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char **argv) {
    setHighDpiAttributes();
    MoxuApplication app(argc, argv);
    applyApplicationFont(app);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const Figures &f = figures;
    const double bare = median(f.bareMsPerPiece), window = median(f.windowMsPerPiece);
    const double arrivalFirst = median(f.arrivalFirstUs), arrivalLast = median(f.arrivalLastUs);
    const double slotFirst = median(f.slotFirstUs), slotLast = median(f.slotLastUs);
    std::printf("medians of %zu rounds, %d pieces each\n", f.windowMsPerPiece.size(), f.pieces);
    std::printf("per piece: window %.3f ms, bare libcurl %.3f ms, ratio %.3f (goal <= 1.1)\n", window, bare,
                bare > 0 ? window / bare : 0.0);
    std::printf("per piece: a ServiceSession loop %.3f ms, the worker without the window %.3f ms\n",
                median(f.sessionMsPerPiece), median(f.workerMsPerPiece));
    std::printf("the GUI thread's own time in the window's run: %.1f us per piece\n",
                median(f.guiCpuUsPerPiece));
    std::printf("longest GUI stall while the table fills: median %.2f ms, worst %.2f ms (goal < 20)\n",
                median(f.stallMs),
                f.stallMs.empty() ? 0.0 : *std::max_element(f.stallMs.begin(), f.stallMs.end()));
    std::printf("time between rows: first 1000 %.1f us, last 1000 %.1f us, ratio %.3f (goal <= 1.3)\n",
                arrivalFirst, arrivalLast, arrivalFirst > 0 ? arrivalLast / arrivalFirst : 0.0);
    std::printf("jiance_sig per row: first 1000 %.1f us, last 1000 %.1f us, ratio %.3f (goal <= 1.3)\n",
                slotFirst, slotLast, slotFirst > 0 ? slotLast / slotFirst : 0.0);
    benchmark::Shutdown();
    return 0;
}
