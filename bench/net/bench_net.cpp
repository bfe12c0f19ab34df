// 1000 small POSTs through one ServiceSession against the same loopback fake service
// driven by a bare libcurl loop with one reused easy handle: what the multi handle per
// request, the share locks and the cookie engine cost on top of libcurl itself.
#include "function/service_session.h"
#include "ratio_reporter.h"
#include "support/fake_service.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kPosts = 1000;

FakeService &service() {
    static FakeService *s = [] {
        auto *created = new FakeService;
        created->setReply("/function/ycdjcapi", FakeReply::json(R"({"code": 200, "ycl": 87, "id": 0})"));
        return created;
    }();
    return *s;
}

size_t collect(char *data, size_t size, size_t count, void *user) {
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
}

void BM_ServiceSession(benchmark::State &state) {
    ServiceSession session(service().settings());
    session.postForm("/function/ycdjcapi", {{"data", "warm"}, {"id", "0"}});
    for (auto _ : state) {
        for (int i = 0; i < kPosts; ++i) {
            const ServiceReply reply = session.postForm(
                "/function/ycdjcapi", {{"data", "这是一段文字"}, {"id", QString::number(i)}});
            if (reply.status != 200)
                state.SkipWithError("unexpected status");
            benchmark::DoNotOptimize(reply.body.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kPosts);
}

void BM_BareCurl(benchmark::State &state) {
    CURL *easy = curl_easy_init();
    const std::string url = service().baseUrl().toStdString() + "/function/ycdjcapi";
    const std::string ca = service().caFile().toStdString();
    curl_slist *headers = curl_slist_append(nullptr, "Expect:");
    std::string body;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    for (auto _ : state) {
        for (int i = 0; i < kPosts; ++i) {
            // Same bytes as the session sends.
            const std::string form =
                "data=%E8%BF%99%E6%98%AF%E4%B8%80%E6%AE%B5%E6%96%87%E5%AD%97&id=" + std::to_string(i);
            body.clear();
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(form.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, form.c_str());
            long status = 0;
            if (curl_easy_perform(easy) != CURLE_OK ||
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200)
                state.SkipWithError("bare request failed");
            benchmark::DoNotOptimize(body.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * kPosts);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
}

} // namespace

BENCHMARK(BM_BareCurl)->Unit(benchmark::kMillisecond)->Repetitions(5)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_ServiceSession)->Unit(benchmark::kMillisecond)->Repetitions(5)->MinTime(1.0)->UseRealTime();

int main(int argc, char **argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    // Whichever side runs first pays for the machine warming up (server threads, CPU clock):
    // warm up, then interleave the repetitions of the two.
    {
        ServiceSession warm(service().settings());
        for (int i = 0; i < 3000; ++i)
            warm.postForm("/function/ycdjcapi", {{"data", "warm"}, {"id", "0"}});
    }
    initializeInterleaved(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double session = reporter.median("BM_ServiceSession"), bare = reporter.median("BM_BareCurl");
    if (session > 0 && bare > 0)
        std::printf("ServiceSession / bare libcurl, %d POSTs: %.3f (goal <= 1.1)\n", kPosts, session / bare);
    benchmark::Shutdown();
    return 0;
}
