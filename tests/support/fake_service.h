#pragma once
// An HTTPS service on 127.0.0.1 for tests: scripted replies per path, every request
// recorded byte for byte, accepted TCP connections counted. Also dead ends: a port that
// accepts TCP but never answers the TLS handshake, a port where nothing listens, and a
// relay that lets one connection through to a service and leaves every later one hanging.
//
//   FakeService service;           // certificate made at start, trusted via settings()
//   service.useAsService();        // overrideServiceSettings(service.settings())
//   service.setReply("/login", FakeReply::json(R"({"validation": true})").withCookie("sid=1; Path=/"));
//   ... run the code under test ...
//   QCOMPARE(service.requestsTo("/login").first().body, QByteArray("username=a&password=b"));
#include "devservice/tls_cert.h"
#include "function/settings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

struct FakeReply {
    int status = 200;
    QByteArray body = "{}";
    QByteArray contentType = "application/json";  // empty: no Content-Type header
    QList<QPair<QByteArray, QByteArray>> headers; // extra headers, e.g. Set-Cookie, Location
    std::chrono::milliseconds delay{0};           // before anything is sent; cut short when the service stops
    bool dropConnection = false;                  // close the connection instead of answering
    qint64 dropAfterBodyBytes = -1;               // announce the whole body, send this many bytes, then close
    int bodyPieces = 1;                           // send the body in this many pieces...
    std::chrono::milliseconds piecePause{0};      // ...with this pause before each piece after the first

    static FakeReply json(const QByteArray &body, int status = 200);
    static FakeReply text(const QByteArray &body, const QByteArray &contentType, int status = 200);
    static FakeReply redirect(const QByteArray &location, int status = 302);
    static FakeReply drop();
    // A reply that never comes (until the service stops).
    static FakeReply never();

    FakeReply withCookie(const QByteArray &setCookie) const;
    FakeReply withDelay(std::chrono::milliseconds d) const;
    FakeReply trickled(int pieces, std::chrono::milliseconds pause) const;
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path; // as sent, query included
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool hasHeader(const QByteArray &name) const; // case-insensitive
    QByteArray header(const QByteArray &name) const;
};

class FakeService {
public:
    using Handler = std::function<FakeReply(const RecordedRequest &)>;

    // A self-signed certificate for 127.0.0.1 and localhost, trusted through caFile().
    FakeService();
    // Serves `certificate`; caFile() holds `trustedPem` (e.g. another CA, to make it untrusted).
    FakeService(const PemPair &certificate, const std::string &trustedPem);
    ~FakeService();
    FakeService(const FakeService &) = delete;
    FakeService &operator=(const FakeService &) = delete;

    quint16 port() const;
    QString baseUrl() const; // https://127.0.0.1:<port>
    QString caFile() const;
    ServiceSettings settings() const;
    void useAsService() const;

    // The reply for every later request to `path` (without query). Unscripted paths get 404.
    void setReply(const QString &path, const FakeReply &reply);
    // Replies computed from the request, for `path`.
    void setHandler(const QString &path, Handler handler);

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QString &path) const;
    int requestCount() const;
    void clearRequests();
    // Accepted TCP connections since the start.
    int totalConnections() const;

    struct Impl; // public only so that the server's handler classes can reach it

private:
    std::unique_ptr<Impl> d;
};

// Listens on 127.0.0.1 but never accepts: the kernel completes the TCP handshake and
// the TLS handshake then waits forever.
class SilentTlsPort {
public:
    SilentTlsPort();
    ~SilentTlsPort();
    SilentTlsPort(const SilentTlsPort &) = delete;
    SilentTlsPort &operator=(const SilentTlsPort &) = delete;
    quint16 port() const { return port_; }
    QString baseUrl() const;

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

// Relays the first connection it accepts to a port on 127.0.0.1 and accepts no other:
// later connections complete their TCP handshake in the kernel and their TLS handshake
// then waits forever. With a FakeService behind it, a connection the service drops
// leaves a client nothing to reconnect to.
class FirstConnectionRelay {
public:
    explicit FirstConnectionRelay(quint16 target);
    ~FirstConnectionRelay();
    FirstConnectionRelay(const FirstConnectionRelay &) = delete;
    FirstConnectionRelay &operator=(const FirstConnectionRelay &) = delete;
    quint16 port() const { return port_; }
    QString baseUrl() const;

private:
    void relay(quint16 target);
    int fd_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A port on 127.0.0.1 that is bound but not listening: connecting is refused.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;
    quint16 port() const { return port_; }
    QString baseUrl() const;

private:
    int fd_ = -1;
    quint16 port_ = 0;
};
