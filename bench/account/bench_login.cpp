// From the click on "登   录" to the filled account display against the loopback fake
// service, beside the same two requests (login, then the account summary on the same
// connection and cookies) made by a bare libcurl loop with a fresh handle each time,
// as each login has a fresh session, and with the same trust (the system's roots plus
// the fake's certificate). Measures only; never fails.
//   run.sh BUILD_DIR (a display, the run folder with icons/)
#include "function/register_login.h"
#include "function/worker.h"
#include "maingui/application.h"
#include "maingui/main_gui.h"
#include "qdialog/loading.h"
#include "support/fake_service.h"
#include "window_service.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <curl/curl.h>
#include <functional>
#include <memory>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

namespace {
struct Setup {
    std::unique_ptr<FakeService> service;
    std::unique_ptr<Myui> window;
};

Setup &setup() {
    static Setup s = [] {
        Setup s;
        s.service = startWindowService();
        s.service->setReply(QStringLiteral("/login"),
                            FakeReply::json(R"({"validation": true})").withCookie("sid=bench; Path=/"));
        ResultMap list = ResultMap::array();
        for (int i = 0; i < 10; ++i)
            list.push_back({{"event", "单篇转换"},
                            {"state", "成功"},
                            {"usetime", "2026-12-24 10:00"},
                            {"type", "消耗积分"}});
        const ResultMap summary = {{"tongzhi", "通知"}, {"username", "bench"},
                                   {"uservip", "会员"}, {"userstate", "正常"},
                                   {"userjf", "100"},   {"usertime", "2027-01-31 23:59:59"},
                                   {"userlist", list}};
        s.service->setReply(QStringLiteral("/guiapi/uselist"),
                            FakeReply::json(QByteArray::fromStdString(summary.dump())));
        s.window = std::make_unique<Myui>();
        s.window->show();
        s.window->grzx();
        s.window->ui->checkBox->setChecked(false); // the network path alone
        s.window->ui->lineEdit_14->setText(QStringLiteral("bench"));
        s.window->ui->lineEdit_15->setText(QStringLiteral("password"));
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return s;
    }();
    return s;
}

void runEventsUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

double windowMs = 0;
double bareMs = 0;

void BM_LoginClickToDisplay(benchmark::State &state) {
    Setup &s = setup();
    double sum = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.window->ui->label_user->setText(QStringLiteral("游客"));
        runEventsUntil([] { return runningWorkerCount() == 0; }, 5000);
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        s.window->ui->pushButton_13->click();
        runEventsUntil([&] { return s.window->ui->label_user->text() == QStringLiteral("bench"); }, 30000);
        sum += double(t.nsecsElapsed()) / 1e6;
        ++n;
    }
    windowMs = sum / std::max(n, 1);
    state.counters["click_to_display_ms"] = windowMs;
}

// The worker alone, outside the window: its thread, its fresh session and both requests.
void BM_LoginWorkerAlone(benchmark::State &state) {
    setup();
    double sum = 0;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        bool arrived = false;
        auto *worker = new BackendThread_login(QStringLiteral("bench"), QStringLiteral("password"));
        QObject::connect(worker, &Worker::data, worker, [&arrived](const ResultMap &map) {
            takeLoginSession(map["session"]);
            arrived = true;
        });
        startWorker(worker);
        runEventsUntil([&] { return arrived; }, 30000);
        sum += double(t.nsecsElapsed()) / 1e6;
        ++n;
        runEventsUntil([] { return runningWorkerCount() == 0; }, 5000);
    }
    state.counters["worker_ms"] = sum / std::max(n, 1);
}

// What the outcome's toast costs on its own: a new top-level window shown and painted.
void BM_SuccessToastAlone(benchmark::State &state) {
    Setup &s = setup();
    double sum = 0;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        s.window->popup_msg(QStringLiteral("登陆成功"), QStringLiteral("border-image:url(icons/通过.png)"));
        QCoreApplication::processEvents();
        sum += double(t.nsecsElapsed()) / 1e6;
        ++n;
    }
    state.counters["toast_ms"] = sum / std::max(n, 1);
}

// One event-loop turn that repaints the window, which the display's update costs anyway.
double turnMs = 0;
class PaintSeen : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void BM_RepaintTurn(benchmark::State &state) {
    Setup &s = setup();
    PaintSeen seen;
    s.window->installEventFilter(&seen);
    double sum = 0;
    int n = 0;
    for (auto _ : state) {
        seen.painted = false;
        QElapsedTimer t;
        t.start();
        s.window->update();
        runEventsUntil([&] { return seen.painted; }, 5000);
        QCoreApplication::processEvents();
        sum += double(t.nsecsElapsed()) / 1e6;
        ++n;
    }
    s.window->removeEventFilter(&seen);
    turnMs = sum / std::max(n, 1);
    state.counters["turn_ms"] = turnMs;
}

size_t discard(char *, size_t size, size_t count, void *) {
    return size * count;
}

// Trust as the program sets it up: the system's roots, plus the fake's certificate.
CURLcode addFakeRoot(CURL *, void *sslCtx, void *user) {
    X509_STORE_add_cert(SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslCtx)), static_cast<X509 *>(user));
    ERR_clear_error();
    return CURLE_OK;
}

// Two requests on one fresh handle. systemRoots: trust as the program does; otherwise
// the fake's certificate alone, which spares loading the system's bundle per handle.
double bareLogin(benchmark::State &state, bool systemRoots) {
    Setup &s = setup();
    const std::string base = s.service->baseUrl().toStdString();
    const std::string ca = s.service->caFile().toStdString();
    BIO *bio = BIO_new_file(ca.c_str(), "r");
    X509 *fakeRoot = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    double sum = 0;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        CURL *curl = curl_easy_init();
        if (systemRoots) {
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &addFakeRoot);
            curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, fakeRoot);
        } else {
            curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
        }
        curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
        curl_easy_setopt(curl, CURLOPT_URL, (base + "/login").c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "username=bench&password=password");
        if (curl_easy_perform(curl) != CURLE_OK)
            state.SkipWithError("login request failed");
        curl_easy_setopt(curl, CURLOPT_URL, (base + "/guiapi/uselist").c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
        if (curl_easy_perform(curl) != CURLE_OK)
            state.SkipWithError("summary request failed");
        curl_easy_cleanup(curl);
        sum += double(t.nsecsElapsed()) / 1e6;
        ++n;
    }
    X509_free(fakeRoot);
    return sum / std::max(n, 1);
}

void BM_BareLoginRequests(benchmark::State &state) {
    bareMs = bareLogin(state, true);
    state.counters["two_requests_ms"] = bareMs;
}

void BM_BareLoginRequestsOneRoot(benchmark::State &state) {
    state.counters["two_requests_ms"] = bareLogin(state, false);
}
} // namespace

BENCHMARK(BM_LoginClickToDisplay)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginWorkerAlone)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SuccessToastAlone)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintTurn)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoginRequests)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoginRequestsOneRoot)->Iterations(50)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    setHighDpiAttributes();
    MoxuApplication app(argc, argv);
    applyApplicationFont(app);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("login click to display %.2f ms, bare requests %.2f ms, ratio %.2f; goal 1.2 x bare + one "
                "repainting turn (%.2f ms) = %.2f ms\n",
                windowMs, bareMs, bareMs > 0 ? windowMs / bareMs : 0.0, turnMs, 1.2 * bareMs + turnMs);
    benchmark::Shutdown();
    setup().window.reset();
    return 0;
}
