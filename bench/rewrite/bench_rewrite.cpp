// "改写重复部分" on 200 weak pieces through the window against the loopback fake
// service: each piece is rewritten and rated again, two requests a piece. Measured:
//   - wall time per piece from the click until the rewrite button is enabled again,
//     beside a bare libcurl loop posting the same two bodies per piece over one reused,
//     already connected handle and parsing each reply (the loop runs before and after
//     the window's run; their mean is the baseline), with a loop of the same requests
//     through a ServiceSession and the worker alone in between to show where any
//     difference comes from;
//   - the GUI thread's longest stall while the pieces are replaced (a 10 ms probe).
// Before the click the window draws what the detection run left to draw, and its session
// makes one request, as the bare handle does before its loop.
// Fifteen rounds, medians reported: the machine may be shared. Measures only; never fails.
//   run.sh BUILD_DIR (a display, the run folder with icons/)
#include "bare_curl.h"
#include "detect/detect_fixture.h"
#include "event_wait.h"
#include "function/endpoints.h"
#include "function/form_body.h"
#include "function/function_zh.h"
#include "function/mapping_literal.h"
#include "function/piece_rewrite.h"
#include "function/splitting.h"
#include "function/worker.h"
#include "maingui/application.h"
#include "maingui/main_gui.h"
#include "maingui/uiprompts.h"
#include "median.h"
#include "stall_probe.h"
#include "window_service.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>
#include <time.h>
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

// The window's choice with its options as they start: the single page's "Ai1", "文字排版" ticked.
rewriting::Choice windowChoice() {
    rewriting::Choice choice;
    choice.wzpb = endpoints::kOptionOn;
    choice.bltp = endpoints::kOptionOff;
    choice.qcbq = endpoints::kOptionOff;
    choice.typeMsg = endpoints::kSingleMode;
    return choice;
}

QList<rewriting::Piece> allPieces() {
    QList<rewriting::Piece> pieces;
    for (int row = 0; row < setup().pieces.size(); ++row)
        pieces.append({row, setup().pieces.at(row)});
    return pieces;
}

// The same two bodies per piece and the end post over one reused easy handle; ms in all.
double bareLoopMs() {
    Setup &s = setup();
    BareCurl bare(s.service->baseUrl(), s.service->caFile());
    const std::string convertUrl = bare.url(kConvertPath);
    const std::string pieceUrl = bare.url(kPiecePath);
    const std::string endUrl = bare.url(kEndPath);
    const rewriting::Choice choice = windowChoice();
    std::vector<std::pair<QByteArray, QByteArray>> forms;
    int row = 0;
    for (const QString &piece : s.pieces) {
        const QList<QPair<QString, QString>> conversion =
            endpoints::conversionFields(function_zh::requestMap(choice.aitd, piece), choice.wzpb, choice.bltp,
                                        choice.qcbq, choice.typeMsg);
        forms.emplace_back(encodeForm(conversion),
                           encodeForm({{QStringLiteral("data"), QStringLiteral("新") + piece},
                                       {QStringLiteral("id"), QString::number(row++)}}));
    }
    bare.warmUp(endUrl);
    QElapsedTimer t;
    t.start();
    // The window parses every reply; so does the baseline.
    for (const auto &[conversion, rating] : forms)
        if (!bare.post(convertUrl, conversion) || !bare.post(pieceUrl, rating))
            std::fprintf(stderr, "bare request failed\n");
    bare.post(endUrl, QByteArray());
    return double(t.nsecsElapsed()) / 1e6;
}

// The worker's steps through a ServiceSession on this thread; ms in all.
double sessionLoopMs() {
    Setup &s = setup();
    ServiceSession session(s.service->settings());
    const QList<rewriting::Piece> pieces = allPieces();
    const rewriting::Choice choice = windowChoice();
    endpoints::detectionEnd(session); // the window's session is warm when its run starts
    QElapsedTimer t;
    t.start();
    for (const rewriting::Piece &piece : pieces)
        if (!rewriting::rewritePiece(session, piece, choice).rewritten)
            std::fprintf(stderr, "session rewrite failed\n");
    endpoints::detectionEnd(session);
    return double(t.nsecsElapsed()) / 1e6;
}

// The worker without the window: its maps are received and dropped; ms in all.
double workerAloneMs() {
    Setup &s = setup();
    auto session = std::make_shared<ServiceSession>(s.service->settings());
    endpoints::detectionEnd(*session);
    auto *worker = new BackendThread_gaixie(session, allPieces(), windowChoice());
    bool ended = false;
    QObject context;
    QObject::connect(worker, &Worker::data, &context, [](const ResultMap &) {});
    QObject::connect(worker, &QThread::finished, &context, [&ended] { ended = true; });
    QElapsedTimer t;
    t.start();
    startWorker(worker);
    runEventsUntil([&] { return ended; }, 600000);
    return double(t.nsecsElapsed()) / 1e6;
}

// Events for a tenth of a second: whatever the last step left to draw is drawn.
void settle() {
    QElapsedTimer t;
    t.start();
    runEventsUntil([&t] { return t.elapsed() >= 100; }, 1000);
}

double threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// When the rewrite button is enabled again: the run is over and the window takes the next
// click. What the loop turn does after it (the last frame, the end toast's window) is
// timed apart: the user sees it, but waits for none of it to go on.
class EndSeen : public QObject {
public:
    EndSeen(QWidget *button, const QElapsedTimer &clock) : button(button), clock(clock) {
        button->installEventFilter(this);
    }
    qint64 endNs = -1;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::EnabledChange && button->isEnabled() && endNs < 0)
            endNs = clock.nsecsElapsed();
        return false;
    }

private:
    QWidget *const button;
    const QElapsedTimer &clock;
};

struct Figures {
    std::vector<double> bareMsPerPiece, sessionMsPerPiece, workerMsPerPiece, windowMsPerPiece, stallMs;
    std::vector<double> afterEndMs;       // the rest of the loop turn in which the run ended
    std::vector<double> guiCpuUsPerPiece; // the GUI thread's own time in the window's run
    std::vector<double> pairedRatio;      // each round's run against its own baseline
    int rewritten = 0;
} figures;

void BM_RewriteRun(benchmark::State &state) {
    Setup &s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        const double bareBefore = bareLoopMs();
        figures.sessionMsPerPiece.push_back(sessionLoopMs() / kPieces);
        figures.workerMsPerPiece.push_back(workerAloneMs() / kPieces);
        Myui window;
        window.show();
        window.ycdjc();
        window.session = std::make_shared<ServiceSession>(s.service->settings());
        window.ui->radioButton_10->setChecked(true);
        window.ui->textEdit_5->setPlainText(s.text);
        window.ui->pushButton_19->click();
        runEventsUntil([&] { return window.pushButton_rewrite->isEnabled(); }, 600000);
        // The detection run's last frame and its toast are drawn after its button comes
        // back. A user reads the rows before the next click, so they are not the rewrite's.
        settle();
        // The baseline's handle makes one request right before its clock starts; so does the
        // window's session, so that the service has just answered either side.
        endpoints::detectionEnd(*window.session);
        UiPrompts::presetChoice(QStringLiteral("a"));
        StallProbe probe;
        state.ResumeTiming();

        QElapsedTimer clock;
        EndSeen end(window.pushButton_rewrite, clock);
        clock.start();
        const double guiCpuBefore = threadCpuUs();
        probe.start();
        window.pushButton_rewrite->click();
        runEventsUntil([&] { return window.pushButton_rewrite->isEnabled(); }, 600000);
        const double turnEndMs = double(clock.nsecsElapsed()) / 1e6;
        const double runMs = end.endNs < 0 ? turnEndMs : double(end.endNs) / 1e6;
        figures.afterEndMs.push_back(turnEndMs - runMs);
        figures.guiCpuUsPerPiece.push_back((threadCpuUs() - guiCpuBefore) / kPieces);
        figures.stallMs.push_back(probe.stop());

        state.PauseTiming();
        const double bareAfter = bareLoopMs();
        figures.rewritten = int(window.ui->textEdit_5->toPlainText().count(QStringLiteral("新")));
        figures.bareMsPerPiece.push_back((bareBefore + bareAfter) / 2 / kPieces);
        figures.pairedRatio.push_back(runMs / ((bareBefore + bareAfter) / 2));
        figures.windowMsPerPiece.push_back(runMs / kPieces);
        runEventsUntil([] { return runningWorkerCount() == 0; }, 10000);
        state.ResumeTiming();
    }
    state.counters["window_ms_per_piece"] = figures.windowMsPerPiece.back();
    state.counters["bare_ms_per_piece"] = figures.bareMsPerPiece.back();
    state.counters["stall_ms_max"] = figures.stallMs.back();
    state.counters["gui_cpu_us_per_piece"] = figures.guiCpuUsPerPiece.back();
    state.counters["after_end_ms"] = figures.afterEndMs.back();
}
} // namespace

BENCHMARK(BM_RewriteRun)->Iterations(1)->Repetitions(15)->Unit(benchmark::kSecond)->UseRealTime();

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
    std::printf("each round against the baseline around it: median ratio %.3f\n", median(f.pairedRatio));
    std::printf("per piece: a ServiceSession loop %.3f ms, the worker without the window %.3f ms\n",
                median(f.sessionMsPerPiece), median(f.workerMsPerPiece));
    std::printf("the GUI thread's own time in the window's run: %.1f us per piece\n",
                median(f.guiCpuUsPerPiece));
    std::printf("after the end, the rest of its loop turn (last frame, end toast): %.2f ms, not counted\n",
                median(f.afterEndMs));
    std::printf(
        "longest GUI stall while the pieces are replaced: median %.2f ms, worst %.2f ms (goal < 20)\n",
        median(f.stallMs), f.stallMs.empty() ? 0.0 : *std::max_element(f.stallMs.begin(), f.stallMs.end()));
    benchmark::Shutdown();
    return 0;
}
