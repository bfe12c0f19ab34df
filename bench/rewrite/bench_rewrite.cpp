// "改写重复部分" on 200 weak pieces through the window against the loopback fake
// service: each piece is rewritten and rated again, two requests a piece. Measured:
//   - wall time per piece, beside a bare libcurl loop posting the same two bodies per
//     piece over one reused handle and parsing each reply (the loop runs before and
//     after the window's run; their mean is the baseline);
//   - the GUI thread's longest stall while the pieces are replaced (a 10 ms probe).
// Five rounds, medians reported: the machine may be shared. Measures only; never fails.
//   run.sh BUILD_DIR (a display, the run folder with icons/)
#include "detect/detect_fixture.h"
#include "function/endpoints.h"
#include "function/form_body.h"
#include "function/function_zh.h"
#include "function/mapping_literal.h"
#include "function/splitting.h"
#include "function/worker.h"
#include "maingui/application.h"
#include "maingui/main_gui.h"
#include "maingui/uiprompts.h"
#include "stall_probe.h"
#include "window_service.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kPieces = 200;
const QString kConvertPath = QStringLiteral("/function/yjwycapi");

QString article() {
    QString text;
    for (int i = 0; i < kPieces; ++i)
        text += QStringLiteral("第%1段我们应该努力学习不断提高自己的能力。").arg(i);
    return text;
}

QString contentOf(const RecordedRequest &request) {
    for (const auto &[name, value] : decodeFormBody(request.body.toStdString()))
        if (name == "dict_data")
            return utf8ToQString(readMappingLiteral(utf8ToQString(value)).at("content").get<std::string>());
    return QString();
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
        // A rewrite puts "新" in front, and a rewritten piece rates high: one round each.
        s.service->setHandler(kConvertPath, [](const RecordedRequest &request) {
            const QString content = contentOf(request);
            const nlohmann::json reply{{"code", 200},
                                       {"msg", "转换成功"},
                                       {"data",
                                        {{"y_content", qstringToUtf8(content)},
                                         {"n_content", qstringToUtf8(QStringLiteral("新") + content)}}}};
            return FakeReply::json(QByteArray::fromStdString(reply.dump()));
        });
        servePieces(*s.service, [](const QString &piece, int id) {
            return rated(piece, id, piece.startsWith(QStringLiteral("新")) ? "88" : "40");
        });
        s.text = article();
        s.pieces = splitAtPunctuation(s.text);
        return s;
    }();
    return s;
}

size_t collect(char *data, size_t size, size_t count, void *user) {
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
}

// The same two bodies per piece and the end post over one reused easy handle; ms in all.
double bareLoopMs() {
    Setup &s = setup();
    CURL *easy = curl_easy_init();
    const std::string base = s.service->baseUrl().toStdString();
    const std::string convertUrl = base + kConvertPath.toStdString();
    const std::string pieceUrl = base + kPiecePath.toStdString();
    const std::string endUrl = base + kEndPath.toStdString();
    const std::string ca = s.service->caFile().toStdString();
    curl_slist *headers = curl_slist_append(nullptr, "Expect:");
    std::string body;
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    std::vector<std::pair<QByteArray, QByteArray>> forms;
    int row = 0;
    for (const QString &piece : s.pieces) {
        const QList<QPair<QString, QString>> conversion = endpoints::conversionFields(
            function_zh::requestMap(QStringLiteral("Ai1"), piece), endpoints::kOptionOn,
            endpoints::kOptionOff, endpoints::kOptionOff, endpoints::kSingleMode);
        forms.emplace_back(encodeForm(conversion),
                           encodeForm({{QStringLiteral("data"), QStringLiteral("新") + piece},
                                       {QStringLiteral("id"), QString::number(row++)}}));
    }
    auto post = [&](const std::string &url, const QByteArray &form) {
        body.clear();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(form.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, form.constData());
        // The window parses every reply; so does the baseline.
        if (curl_easy_perform(easy) != CURLE_OK || !ResultMap::accept(body))
            std::fprintf(stderr, "bare request failed\n");
    };
    QElapsedTimer t;
    t.start();
    for (const auto &[conversion, rating] : forms) {
        post(convertUrl, conversion);
        post(pieceUrl, rating);
    }
    post(endUrl, QByteArray());
    const double ms = double(t.nsecsElapsed()) / 1e6;
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    return ms;
}

double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void runEventsUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    // Blocks between events as exec() does; a time limit on processEvents would spin.
    QTimer tick; // wakes the loop for the time limit when nothing else does
    tick.start(20);
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

struct Figures {
    std::vector<double> bareMsPerPiece, windowMsPerPiece, stallMs;
    int rewritten = 0;
} figures;

void BM_RewriteRun(benchmark::State &state) {
    Setup &s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        const double bareBefore = bareLoopMs();
        Myui window;
        window.show();
        window.ycdjc();
        window.session = std::make_shared<ServiceSession>(s.service->settings());
        window.ui->radioButton_10->setChecked(true);
        window.ui->textEdit_5->setPlainText(s.text);
        window.ui->pushButton_19->click();
        runEventsUntil([&] { return window.pushButton_rewrite->isEnabled(); }, 600000);
        UiPrompts::presetChoice(QStringLiteral("a"));
        StallProbe probe;
        state.ResumeTiming();

        QElapsedTimer clock;
        clock.start();
        probe.start();
        window.pushButton_rewrite->click();
        runEventsUntil([&] { return window.pushButton_rewrite->isEnabled(); }, 600000);
        const double runMs = double(clock.nsecsElapsed()) / 1e6;
        figures.stallMs.push_back(probe.stop());

        state.PauseTiming();
        const double bareAfter = bareLoopMs();
        figures.rewritten = int(window.ui->textEdit_5->toPlainText().count(QStringLiteral("新")));
        figures.bareMsPerPiece.push_back((bareBefore + bareAfter) / 2 / kPieces);
        figures.windowMsPerPiece.push_back(runMs / kPieces);
        runEventsUntil([] { return runningWorkerCount() == 0; }, 10000);
        state.ResumeTiming();
    }
    state.counters["window_ms_per_piece"] = figures.windowMsPerPiece.back();
    state.counters["bare_ms_per_piece"] = figures.bareMsPerPiece.back();
    state.counters["stall_ms_max"] = figures.stallMs.back();
}
} // namespace

BENCHMARK(BM_RewriteRun)->Iterations(1)->Repetitions(5)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char **argv) {
    setHighDpiAttributes();
    MoxuApplication app(argc, argv);
    applyApplicationFont(app);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const Figures &f = figures;
    const double bare = median(f.bareMsPerPiece), window = median(f.windowMsPerPiece);
    std::printf("medians of %zu rounds, %d pieces each, %d rewritten in the last\n",
                f.windowMsPerPiece.size(), kPieces, f.rewritten);
    std::printf("per piece: window %.3f ms, bare libcurl %.3f ms, ratio %.3f (goal <= 1.1)\n", window, bare,
                bare > 0 ? window / bare : 0.0);
    std::printf(
        "longest GUI stall while the pieces are replaced: median %.2f ms, worst %.2f ms (goal < 20)\n",
        median(f.stallMs), f.stallMs.empty() ? 0.0 : *std::max_element(f.stallMs.begin(), f.stallMs.end()));
    benchmark::Shutdown();
    return 0;
}
