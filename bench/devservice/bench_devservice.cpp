// Requests per second of the stand-in for a 5000-character conversion, beside the same
// request loop against a POCO HTTPS server that only echoes the body. The whole process
// (client and both servers) is pinned to one core, so the figures compare work, not cores.
#include "dev_server.h"
#include "mapping_literal.h"
#include "service_session.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/StreamCopier.h>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sstream>

namespace {

class EchoHandler : public Poco::Net::HTTPRequestHandler {
public:
    void handleRequest(Poco::Net::HTTPServerRequest &request,
                       Poco::Net::HTTPServerResponse &response) override {
        std::string body;
        Poco::StreamCopier::copyToString(request.stream(), body);
        response.setContentType("application/x-www-form-urlencoded");
        response.sendBuffer(body.data(), body.size()); // as the stand-in answers
    }
};

class EchoFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    Poco::Net::HTTPRequestHandler *createRequestHandler(const Poco::Net::HTTPServerRequest &) override {
        return new EchoHandler;
    }
};

struct Servers {
    QTemporaryDir state;
    std::unique_ptr<DevServer> standIn;
    std::unique_ptr<Poco::Net::HTTPServer> echo;
    int echoPort = 0;
    std::shared_ptr<ServiceSession> standInSession;
    std::shared_ptr<ServiceSession> echoSession;
    FormFields fields;

    Servers() {
        ServiceOptions options;
        options.port = 0;
        options.stateDir = state.path().toStdString();
        options.quiet = true;
        standIn = std::make_unique<DevServer>(options);
        standIn->start();

        // Same TLS settings and certificate as the stand-in, so only the handler differs.
        Poco::Net::Context::Ptr context = new Poco::Net::Context(
            Poco::Net::Context::TLS_SERVER_USE, standIn->keyFile(), standIn->certificateFile(), "",
            Poco::Net::Context::VERIFY_NONE, 9, false, "HIGH:!aNULL:!MD5:!RC4");
        Poco::Net::SecureServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0), 64, context);
        echoPort = socket.address().port();
        auto *params = new Poco::Net::HTTPServerParams;
        params->setKeepAlive(true);
        params->setMaxKeepAliveRequests(1000);
        echo = std::make_unique<Poco::Net::HTTPServer>(new EchoFactory, socket, params);
        echo->start();

        const QString ca = QString::fromStdString(standIn->certificateFile());
        standInSession =
            std::make_shared<ServiceSession>(ServiceSettings{QString::fromStdString(standIn->baseUrl()), ca});
        echoSession = std::make_shared<ServiceSession>(
            ServiceSettings{QStringLiteral("https://127.0.0.1:%1").arg(echoPort), ca});
        const DemoAccount demo = standIn->demoAccount();
        const ResultMap login = readJsonObject(standInSession->postForm(
            QStringLiteral("/login"), {{QStringLiteral("username"), QString::fromStdString(demo.username)},
                                       {QStringLiteral("password"), QString::fromStdString(demo.password)}}));
        if (login.value("validation", false) != true)
            throw std::runtime_error("demo login failed");

        const std::u32string sentence =
            U"因为今天天气非常好，所以我们马上开始准备出发，希望能够顺利完成这项重要的工作。";
        std::u32string article;
        while (article.size() + sentence.size() <= 5000)
            article += sentence;
        article.append(5000 - article.size(), U'好');
        const QString content = QString::fromUcs4(article.data(), static_cast<int>(article.size()));
        fields = {{QStringLiteral("dict_data"),
                   writeMappingLiteral({{"title", ""}, {"aitd", "Ai2"}, {"content", content.toStdString()}})},
                  {QStringLiteral("option_data2"), QStringLiteral("true")},
                  {QStringLiteral("option_data5"), QStringLiteral("False")},
                  {QStringLiteral("option_data6"), QStringLiteral("False")},
                  {QStringLiteral("type_msg"), QStringLiteral("PC客户端批量模式")}};
    }

    ~Servers() {
        echo->stopAll(true);
        standIn->stop();
    }
};

Servers &servers() {
    static Servers instance;
    return instance;
}

void BM_StandInConversion5000(benchmark::State &state) {
    Servers &s = servers();
    for (auto _ : state) {
        const ServiceReply reply = s.standInSession->postForm(QStringLiteral("/function/yjwycapi"), s.fields);
        if (reply.status != 200) {
            state.SkipWithError("the stand-in did not answer 200");
            break;
        }
        benchmark::DoNotOptimize(reply.body.size());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EchoServer5000(benchmark::State &state) {
    Servers &s = servers();
    for (auto _ : state) {
        const ServiceReply reply = s.echoSession->postForm(QStringLiteral("/function/yjwycapi"), s.fields);
        if (reply.status != 200) {
            state.SkipWithError("the echo server did not answer 200");
            break;
        }
        benchmark::DoNotOptimize(reply.body.size());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_EchoServer5000)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_StandInConversion5000)->UseRealTime()->MinTime(3.0);

} // namespace

int main(int argc, char **argv) {
    // The first core this process may use, so `taskset -c N` chooses a quiet one.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int core = 0;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        while (core < CPU_SETSIZE - 1 && !CPU_ISSET(core, &allowed))
            ++core;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0)
        std::fprintf(stderr, "could not pin to one core; figures are for all cores\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
