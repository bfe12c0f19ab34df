#include "fake_service.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/StreamCopier.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

FakeReply FakeReply::json(const QByteArray &body, int status) {
    FakeReply r;
    r.body = body;
    r.status = status;
    return r;
}

FakeReply FakeReply::text(const QByteArray &body, const QByteArray &contentType, int status) {
    FakeReply r;
    r.body = body;
    r.contentType = contentType;
    r.status = status;
    return r;
}

FakeReply FakeReply::redirect(const QByteArray &location, int status) {
    FakeReply r;
    r.status = status;
    r.body.clear();
    r.contentType.clear();
    r.headers.append({"Location", location});
    return r;
}

FakeReply FakeReply::drop() {
    FakeReply r;
    r.dropConnection = true;
    return r;
}

FakeReply FakeReply::never() {
    FakeReply r;
    r.delay = std::chrono::hours(24);
    return r;
}

FakeReply FakeReply::withCookie(const QByteArray &setCookie) const {
    FakeReply r = *this;
    r.headers.append({"Set-Cookie", setCookie});
    return r;
}

FakeReply FakeReply::withDelay(std::chrono::milliseconds d) const {
    FakeReply r = *this;
    r.delay = d;
    return r;
}

FakeReply FakeReply::trickled(int pieces, std::chrono::milliseconds pause) const {
    FakeReply r = *this;
    r.bodyPieces = std::max(1, pieces);
    r.piecePause = pause;
    return r;
}

bool RecordedRequest::hasHeader(const QByteArray &name) const {
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray RecordedRequest::header(const QByteArray &name) const {
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

namespace {

std::once_flag sslInit;

void writeFile(const QString &path, const std::string &text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size()))
        throw std::runtime_error("fake service: cannot write " + path.toStdString());
}

QString loopbackUrl(quint16 port) {
    return QStringLiteral("https://127.0.0.1:%1").arg(port);
}

int loopbackSocket(quint16 *port, bool listening) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("fake service: no socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        (listening && ::listen(fd, 64) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        ::close(fd);
        throw std::runtime_error("fake service: cannot bind a loopback port");
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

} // namespace

struct FakeService::Impl {
    QTemporaryDir dir;
    QString caPath;
    Poco::Net::Context::Ptr context;
    Poco::ThreadPool pool{2, 128, 60};
    std::unique_ptr<Poco::Net::HTTPServer> server;
    quint16 port = 0;

    mutable std::mutex lock;
    std::condition_variable stopWake;
    bool stopping = false;
    QHash<QString, Handler> handlers;
    QList<RecordedRequest> recorded;

    void start(const PemPair &certificate, const std::string &trustedPem);
    FakeReply replyFor(const RecordedRequest &request);
    void handle(Poco::Net::HTTPServerRequest &request, Poco::Net::HTTPServerResponse &response);
    // False when the service stopped during the delay.
    bool waitFor(std::chrono::milliseconds delay) {
        std::unique_lock<std::mutex> guard(lock);
        return !stopWake.wait_for(guard, delay, [this] { return stopping; });
    }
};

namespace {

class RequestHandler : public Poco::Net::HTTPRequestHandler {
public:
    explicit RequestHandler(FakeService::Impl *impl) : impl_(impl) {}
    void handleRequest(Poco::Net::HTTPServerRequest &request,
                       Poco::Net::HTTPServerResponse &response) override;

private:
    FakeService::Impl *impl_;
};

class HandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit HandlerFactory(FakeService::Impl *impl) : impl_(impl) {}
    Poco::Net::HTTPRequestHandler *createRequestHandler(const Poco::Net::HTTPServerRequest &) override {
        return new RequestHandler(impl_);
    }

private:
    FakeService::Impl *impl_;
};

void RequestHandler::handleRequest(Poco::Net::HTTPServerRequest &request,
                                   Poco::Net::HTTPServerResponse &response) {
    impl_->handle(request, response);
}

// Closes the TCP connection under the TLS layer, as a crashed or cut-off server would.
void cutConnection(Poco::Net::HTTPServerRequest &request) {
    auto &impl = static_cast<Poco::Net::HTTPServerRequestImpl &>(request);
    ::shutdown(impl.socket().impl()->sockfd(), SHUT_RDWR);
}

} // namespace

void FakeService::Impl::start(const PemPair &certificate, const std::string &trustedPem) {
    std::call_once(sslInit, [] { Poco::Net::initializeSSL(); });
    if (!dir.isValid())
        throw std::runtime_error("fake service: no temporary folder");
    const QString certPath = dir.filePath(QStringLiteral("server.pem"));
    const QString keyPath = dir.filePath(QStringLiteral("server.key"));
    caPath = dir.filePath(QStringLiteral("ca.pem"));
    writeFile(certPath, certificate.certificatePem);
    writeFile(keyPath, certificate.privateKeyPem);
    writeFile(caPath, trustedPem);

    Poco::Net::Context::Params params;
    params.privateKeyFile = keyPath.toStdString();
    params.certificateFile = certPath.toStdString();
    params.verificationMode = Poco::Net::Context::VERIFY_NONE;
    params.loadDefaultCAs = false;
    context = new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, params);

    Poco::Net::SecureServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0), 64, context);
    port = socket.address().port();
    auto *serverParams = new Poco::Net::HTTPServerParams;
    serverParams->setMaxThreads(128);
    serverParams->setMaxQueued(128);
    serverParams->setKeepAlive(true);
    serverParams->setMaxKeepAliveRequests(0); // unlimited: connection reuse is under test
    serverParams->setKeepAliveTimeout(Poco::Timespan(30, 0));
    server = std::make_unique<Poco::Net::HTTPServer>(new HandlerFactory(this), pool, socket, serverParams);
    server->start();
}

FakeReply FakeService::Impl::replyFor(const RecordedRequest &request) {
    const QString path = QString::fromUtf8(request.path).section(QLatin1Char('?'), 0, 0);
    Handler handler;
    {
        std::lock_guard<std::mutex> guard(lock);
        recorded.append(request);
        handler = handlers.value(path);
    }
    if (handler)
        return handler(request);
    return FakeReply::json(R"({"error": "no reply scripted for this path"})", 404);
}

void FakeService::Impl::handle(Poco::Net::HTTPServerRequest &request,
                               Poco::Net::HTTPServerResponse &response) {
    RecordedRequest rec;
    rec.method = QByteArray::fromStdString(request.getMethod());
    rec.path = QByteArray::fromStdString(request.getURI());
    for (const auto &h : request)
        rec.headers.append({QByteArray::fromStdString(h.first), QByteArray::fromStdString(h.second)});
    std::string body;
    Poco::StreamCopier::copyToString(request.stream(), body);
    rec.body = QByteArray::fromStdString(body);

    const FakeReply reply = replyFor(rec);
    if (reply.delay.count() > 0 && !waitFor(reply.delay)) {
        cutConnection(request);
        return;
    }
    if (reply.dropConnection) {
        cutConnection(request);
        return;
    }
    response.setStatus(Poco::Net::HTTPResponse::HTTPStatus(reply.status));
    if (!reply.contentType.isEmpty())
        response.setContentType(reply.contentType.toStdString());
    for (const auto &h : reply.headers)
        response.add(h.first.toStdString(), h.second.toStdString());
    response.setContentLength64(reply.body.size());
    std::ostream &out = response.send();
    if (reply.dropAfterBodyBytes >= 0) {
        out.write(reply.body.constData(), std::min<qint64>(reply.dropAfterBodyBytes, reply.body.size()));
        out.flush();
        cutConnection(request);
        return;
    }
    const qint64 total = reply.body.size();
    const qint64 piece = (total + reply.bodyPieces - 1) / reply.bodyPieces;
    for (qint64 at = 0; at < total; at += piece) {
        if (at > 0 && !waitFor(reply.piecePause)) {
            cutConnection(request);
            return;
        }
        out.write(reply.body.constData() + at, std::min(piece, total - at));
        out.flush();
    }
}

FakeService::FakeService() : d(std::make_unique<Impl>()) {
    const PemPair cert =
        makeSelfSignedCertificate("127.0.0.1", {"IP:127.0.0.1", "DNS:localhost"}, -3600, 86400);
    d->start(cert, cert.certificatePem);
}

FakeService::FakeService(const PemPair &certificate, const std::string &trustedPem)
    : d(std::make_unique<Impl>()) {
    d->start(certificate, trustedPem);
}

FakeService::~FakeService() {
    {
        std::lock_guard<std::mutex> guard(d->lock);
        d->stopping = true;
    }
    d->stopWake.notify_all();
    d->server->stopAll(true);
    d->pool.joinAll();
}

quint16 FakeService::port() const {
    return d->port;
}
QString FakeService::baseUrl() const {
    return loopbackUrl(d->port);
}
QString FakeService::caFile() const {
    return d->caPath;
}

ServiceSettings FakeService::settings() const {
    ServiceSettings s;
    s.baseUrl = baseUrl();
    s.caFile = caFile();
    return s;
}

void FakeService::useAsService() const {
    overrideServiceSettings(settings());
}

void FakeService::setReply(const QString &path, const FakeReply &reply) {
    setHandler(path, [reply](const RecordedRequest &) { return reply; });
}

void FakeService::setHandler(const QString &path, Handler handler) {
    std::lock_guard<std::mutex> guard(d->lock);
    d->handlers.insert(path, std::move(handler));
}

QList<RecordedRequest> FakeService::requests() const {
    std::lock_guard<std::mutex> guard(d->lock);
    return d->recorded;
}

QList<RecordedRequest> FakeService::requestsTo(const QString &path) const {
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : requests())
        if (QString::fromUtf8(r.path).section(QLatin1Char('?'), 0, 0) == path)
            out.append(r);
    return out;
}

int FakeService::requestCount() const {
    std::lock_guard<std::mutex> guard(d->lock);
    return d->recorded.size();
}

void FakeService::clearRequests() {
    std::lock_guard<std::mutex> guard(d->lock);
    d->recorded.clear();
}

int FakeService::totalConnections() const {
    return d->server->totalConnections();
}

SilentTlsPort::SilentTlsPort() {
    fd_ = loopbackSocket(&port_, true);
}
SilentTlsPort::~SilentTlsPort() {
    ::close(fd_);
}
QString SilentTlsPort::baseUrl() const {
    return loopbackUrl(port_);
}

FirstConnectionRelay::FirstConnectionRelay(quint16 target) {
    fd_ = loopbackSocket(&port_, true);
    thread_ = std::thread([this, target] { relay(target); });
}

FirstConnectionRelay::~FirstConnectionRelay() {
    stopping_ = true;
    thread_.join();
    ::close(fd_);
}

QString FirstConnectionRelay::baseUrl() const {
    return loopbackUrl(port_);
}

void FirstConnectionRelay::relay(quint16 target) {
    // Every wait is short, so that the destructor is never kept waiting.
    constexpr int kPollMs = 20;
    pollfd listening{fd_, POLLIN, 0};
    while (!stopping_ && ::poll(&listening, 1, kPollMs) <= 0) {
    }
    if (stopping_)
        return;
    const int client = ::accept(fd_, nullptr, nullptr);
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(target);
    if (client >= 0 && server >= 0 &&
        ::connect(server, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0) {
        pollfd ends[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        char buffer[16384];
        bool open = true;
        while (open && !stopping_) {
            if (::poll(ends, 2, kPollMs) <= 0)
                continue;
            for (int from = 0; from < 2 && open; ++from) {
                if (!(ends[from].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::read(ends[from].fd, buffer, sizeof buffer);
                open = n > 0 && ::send(ends[1 - from].fd, buffer, size_t(n), MSG_NOSIGNAL) == n;
            }
        }
    }
    // Either end closing closes both, as a server that drops the connection would.
    if (client >= 0)
        ::close(client);
    if (server >= 0)
        ::close(server);
}

ClosedPort::ClosedPort() {
    fd_ = loopbackSocket(&port_, false);
}
ClosedPort::~ClosedPort() {
    ::close(fd_);
}
QString ClosedPort::baseUrl() const {
    return loopbackUrl(port_);
}
