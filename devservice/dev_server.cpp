#include "dev_server.h"

#include "json_text.h"
#include "platform.h"
#include "tls_cert.h"

#include <Poco/Crypto/X509Certificate.h>
#include <Poco/Event.h>
#include <Poco/File.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/NetSSL.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Path.h>
#include <Poco/ThreadPool.h>
#include <Poco/Timestamp.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <map>
#include <mutex>

namespace {

std::mutex consoleLock;

void consoleLine(const std::string &line) {
    std::lock_guard<std::mutex> guard(consoleLock);
    std::cout << line << std::endl;
}

bool certificateUsable(const std::string &certFile, const std::string &keyFile) {
    if (!Poco::File(certFile).exists() || !Poco::File(keyFile).exists())
        return false;
    try {
        Poco::Crypto::X509Certificate cert(certFile);
        // Renew a month before it runs out rather than fail on the day.
        return cert.expiresOn().timestamp() > Poco::Timestamp() + Poco::Timespan(30, 0, 0, 0, 0);
    } catch (const Poco::Exception &) {
        return false;
    }
}

std::string clockText() {
    const std::time_t t = std::time(nullptr);
    const std::tm parts = localTime(t);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &parts);
    return buf;
}

} // namespace

struct DevServer::Impl {
    ServiceOptions options;
    std::string certFile, keyFile;
    bool certCreated = false;
    std::unique_ptr<ServiceLogic> logic;
    DemoAccount demo;
    std::unique_ptr<Poco::ThreadPool> pool;
    std::unique_ptr<Poco::Net::HTTPServer> server;
    int boundPort = 0;
    Poco::Event stopping{Poco::Event::EVENT_MANUALRESET};

    std::mutex faultLock;
    std::map<std::string, Fault> faults;

    Fault faultFor(const std::string &path) {
        std::lock_guard<std::mutex> guard(faultLock);
        const auto it = faults.find(path);
        return it == faults.end() ? Fault{} : it->second;
    }
};

namespace {

class Handler : public Poco::Net::HTTPRequestHandler {
public:
    explicit Handler(DevServer::Impl &impl) : m_impl(impl) {}

    void handleRequest(Poco::Net::HTTPServerRequest &request,
                       Poco::Net::HTTPServerResponse &response) override {
        const auto started = std::chrono::steady_clock::now();
        std::string path = request.getURI();
        const std::size_t query = path.find('?');
        if (query != std::string::npos)
            path.erase(query);
        int status = 0;
        try {
            status = serve(request, response, path);
        } catch (const std::exception &e) {
            // Nothing a client sends may bring the service down; say what happened and go on.
            consoleLine(clockText() + " " + request.getMethod() + " " + path + " failed: " + e.what());
            if (!response.sent()) {
                response.setStatus(Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
                sendJson(response, R"({"code":500,"msg":"服务器内部错误"})");
            }
            status = 500;
        }
        if (!m_impl.options.quiet) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - started)
                                .count();
            consoleLine(clockText() + " " + request.getMethod() + " " + path + " " +
                        (status ? std::to_string(status) : std::string("dropped")) + " " +
                        std::to_string(ms) + " ms");
        }
    }

private:
    static void sendJson(Poco::Net::HTTPServerResponse &response, const std::string &body) {
        response.setContentType("application/json; charset=utf-8");
        // One write for the body instead of one TLS record per stream buffer.
        response.sendBuffer(body.data(), body.size());
    }

    static void sendHtml(Poco::Net::HTTPServerResponse &response, const std::string &body) {
        response.setContentType("text/html; charset=utf-8");
        response.sendBuffer(body.data(), body.size());
    }

    // The body, up to the limit; false when it is larger.
    static bool readBody(Poco::Net::HTTPServerRequest &request, std::string &body) {
        if (request.hasContentLength() &&
            request.getContentLength64() > static_cast<Poco::Int64>(kMaxRequestBodyBytes))
            return false;
        // POCO would read a request without length or chunking until the peer closes; HTTP says it has no
        // body.
        if (!request.hasContentLength() && !request.getChunkedTransferEncoding())
            return true;
        if (request.hasContentLength())
            body.reserve(static_cast<std::size_t>(request.getContentLength64()));
        std::istream &in = request.stream();
        char buf[16384];
        while (in) {
            in.read(buf, sizeof buf);
            body.append(buf, static_cast<std::size_t>(in.gcount()));
            if (body.size() > kMaxRequestBodyBytes)
                return false;
        }
        return true;
    }

    int serve(Poco::Net::HTTPServerRequest &request, Poco::Net::HTTPServerResponse &response,
              const std::string &path) {
        if (request.getMethod() == "GET" && (path == "/" || path == "/forgetpwd"))
            return sendPage(response, path);

        ServiceRequest req;
        req.method = request.getMethod();
        req.path = path;
        req.contentType = request.getContentType();
        req.client = request.clientAddress().host().toString();
        Poco::Net::NameValueCollection cookies;
        request.getCookies(cookies);
        req.sessionToken = cookies.get(kSessionCookie, "");
        if (!readBody(request, req.body)) {
            response.setKeepAlive(false);
            response.setStatus(Poco::Net::HTTPResponse::HTTP_REQUESTENTITYTOOLARGE);
            sendJson(response, R"({"code":413,"msg":"请求内容过大"})");
            return 413;
        }

        const Fault fault = m_impl.faultFor(path);
        if (fault.delayMs > 0 && m_impl.stopping.tryWait(fault.delayMs))
            return dropConnection(request);
        if (fault.drop)
            return dropConnection(request);
        if (fault.status500) {
            response.setStatus(Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
            sendHtml(response, "<html><body><h1>500 Internal Server Error</h1></body></html>");
            return 500;
        }
        if (fault.nonJson) {
            sendHtml(response, "<html><body>服务暂时不可用</body></html>");
            return 200;
        }

        const ServiceResponse answer = m_impl.logic->handle(req);
        response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(answer.status));
        if (!answer.setCookie.empty())
            response.add("Set-Cookie", answer.setCookie);
        response.set("Cache-Control", "no-store");
        sendJson(response, replyJsonText(answer.json));
        return answer.status;
    }

    static int dropConnection(Poco::Net::HTTPServerRequest &request) {
        auto &impl = static_cast<Poco::Net::HTTPServerRequestImpl &>(request);
        Poco::Net::StreamSocket &socket = impl.socket();
        socket.setLinger(true, 0); // reset, not an orderly close: the client sees no reply at all
        socket.close();
        return 0;
    }

    int sendPage(Poco::Net::HTTPServerResponse &response, const std::string &path) {
        const std::string body =
            path == "/"
                ? "<!DOCTYPE html><html lang=\"zh\"><meta charset=\"utf-8\"><title>墨序AI伪原创</title>"
                  "<h1>墨序AI伪原创 本地演示服务</h1><p>这是开发用的本地服务，最新版本 v" +
                      m_impl.options.version + "。</p></html>"
                : std::string(
                      "<!DOCTYPE html><html lang=\"zh\"><meta charset=\"utf-8\"><title>忘记密码</title>"
                      "<h1>忘记密码</h1><p>本地演示服务不能找回密码：请重新注册一个账号，"
                      "或使用启动时显示的演示账号。</p></html>");
        sendHtml(response, body);
        return 200;
    }

    DevServer::Impl &m_impl;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit Factory(DevServer::Impl &impl) : m_impl(impl) {}
    Poco::Net::HTTPRequestHandler *createRequestHandler(const Poco::Net::HTTPServerRequest &) override {
        return new Handler(m_impl);
    }

private:
    DevServer::Impl &m_impl;
};

} // namespace

DevServer::DevServer(const ServiceOptions &options) : d(std::make_unique<Impl>()) {
    d->options = options;
    d->faults = options.faults;
    Poco::File(options.stateDir).createDirectories();
    restrictToOwner(options.stateDir);
    const std::string dir = Poco::Path(options.stateDir).makeAbsolute().toString(Poco::Path::PATH_UNIX);
    d->certFile = Poco::Path(dir, "devservice-cert.pem").toString();
    d->keyFile = Poco::Path(dir, "devservice-key.pem").toString();
    if (!certificateUsable(d->certFile, d->keyFile)) {
        const PemPair pair = makeSelfSignedCertificate("127.0.0.1", {"IP:127.0.0.1", "DNS:localhost"}, -3600,
                                                       10L * 365 * 24 * 3600);
        writeFileAtomically(d->keyFile, pair.privateKeyPem, 0600);
        writeFileAtomically(d->certFile, pair.certificatePem, 0644);
        d->certCreated = true;
    }
    d->logic = std::make_unique<ServiceLogic>(options, Poco::Path(dir, "devservice.sqlite").toString());
    // The note is the only place the demo password is kept; without it a newcomer could not log in.
    const std::string demoNote = Poco::Path(dir, "demo-account.txt").toString();
    d->demo = d->logic->ensureDemoAccount(!Poco::File(demoNote).exists());
    if (d->demo.created)
        writeFileAtomically(demoNote,
                            "用户名: " + d->demo.username + "\n手机号: " + d->demo.phone +
                                "\n密码: " + d->demo.password + "\n",
                            0600);
}

DevServer::~DevServer() {
    stop();
}

void DevServer::start() {
    if (d->server)
        return;
    Poco::Net::initializeSSL();
    Poco::Net::Context::Ptr context =
        new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, d->keyFile, d->certFile, "",
                               Poco::Net::Context::VERIFY_NONE, 9, false, "HIGH:!aNULL:!MD5:!RC4");
    context->disableProtocols(Poco::Net::Context::PROTO_SSLV2 | Poco::Net::Context::PROTO_SSLV3 |
                              Poco::Net::Context::PROTO_TLSV1 | Poco::Net::Context::PROTO_TLSV1_1);
    context->enableSessionCache(true, "moxu-devservice");
    Poco::Net::SecureServerSocket socket(context);
    try {
        socket.bind(Poco::Net::SocketAddress(d->options.bindHost, static_cast<Poco::UInt16>(d->options.port)),
                    true, false);
        socket.listen(64);
    } catch (const Poco::Exception &e) {
        if (e.code() == EADDRINUSE)
            throw PortInUseError("port " + std::to_string(d->options.port) + " is already in use");
        throw;
    }
    d->boundPort = socket.address().port();

    auto *params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(16);
    params->setMaxQueued(64);
    params->setKeepAlive(true);
    params->setKeepAliveTimeout(Poco::Timespan(15, 0));
    params->setMaxKeepAliveRequests(1000);
    params->setTimeout(Poco::Timespan(30, 0)); // a peer that stops sending mid-request is let go
    params->setServerName("127.0.0.1");
    d->pool = std::make_unique<Poco::ThreadPool>(2, 16);
    d->stopping.reset();
    d->server = std::make_unique<Poco::Net::HTTPServer>(new Factory(*d), *d->pool, socket, params);
    d->server->start();
}

void DevServer::stop() {
    if (!d->server)
        return;
    d->stopping.set();
    d->server->stopAll(true);
    d->pool->joinAll();
    d->server.reset();
    d->pool.reset();
}

int DevServer::port() const {
    return d->boundPort;
}
std::string DevServer::baseUrl() const {
    return "https://127.0.0.1:" + std::to_string(d->boundPort);
}
std::string DevServer::certificateFile() const {
    return d->certFile;
}
std::string DevServer::keyFile() const {
    return d->keyFile;
}
const DemoAccount &DevServer::demoAccount() const {
    return d->demo;
}
bool DevServer::certificateCreated() const {
    return d->certCreated;
}
ServiceLogic &DevServer::logic() {
    return *d->logic;
}

void DevServer::setFault(const std::string &path, const Fault &fault) {
    std::lock_guard<std::mutex> guard(d->faultLock);
    d->faults[path] = fault;
}

void DevServer::clearFaults() {
    std::lock_guard<std::mutex> guard(d->faultLock);
    d->faults.clear();
}
