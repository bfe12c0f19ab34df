#pragma once
// HTTPS requests to the service on libcurl. A ServiceSession keeps the service's
// cookies in memory and may be used by any number of threads at once; a
// PlainClient sends and keeps no cookies.
#include "result_map.h"
#include "settings.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <memory>
#include <stdexcept>

using FormFields = QList<QPair<QString, QString>>;

struct ServiceReply {
    long status = 0;
    QByteArray body;
    QByteArray contentType; // as the reply's Content-Type header gave it
};

// Any failure of a request.
class ServiceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// No reply was obtained: the name does not resolve, the connection is refused or
// breaks, TLS fails, connecting or a wait for data ran out, or the program is quitting.
class ConnectionError : public ServiceError {
public:
    using ServiceError::ServiceError;
};
// A wait for reply data ran out after the connection was made. Only the conversion
// request treats this apart ("超时"); for everything else it is a connection failure.
class ReadTimeoutError : public ConnectionError {
public:
    using ConnectionError::ConnectionError;
};
// The reply body passed the size limit.
class ReplyTooLargeError : public ServiceError {
public:
    using ServiceError::ServiceError;
};
// The reply body is not one JSON object (or not decodable in its declared charset).
class NotJsonError : public ServiceError {
public:
    using ServiceError::ServiceError;
};

struct RequestLimits {
    std::chrono::milliseconds connect{120000}; // TCP and TLS
    std::chrono::milliseconds read{120000};    // each wait for reply data
};

constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;
// Maps and lists inside one another, the reply object counted as the first level.
// The service's replies go three deep (a record in the account's usage list); 64
// leaves room for any reply it may grow into, and copying a map that deep costs a
// few kilobytes of stack.
constexpr int kMaxReplyDepth = 64;

class ServiceClient {
public:
    virtual ~ServiceClient();
    ServiceClient(const ServiceClient &) = delete;
    ServiceClient &operator=(const ServiceClient &) = delete;

    // POST application/x-www-form-urlencoded, fields in the given order.
    ServiceReply postForm(const QString &path, const FormFields &fields, RequestLimits limits = {});
    // POST with an empty body and no content type.
    ServiceReply postEmpty(const QString &path, RequestLimits limits = {});
    // GET without a query.
    ServiceReply get(const QString &path, RequestLimits limits = {});

    QString baseUrl() const;
    bool keepsCookies() const;

protected:
    ServiceClient(const ServiceSettings &settings, bool keepCookies);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

class ServiceSession : public ServiceClient {
public:
    explicit ServiceSession(const ServiceSettings &settings = serviceSettings());
};

class PlainClient : public ServiceClient {
public:
    explicit PlainClient(const ServiceSettings &settings = serviceSettings());
};

// The body as one JSON object, decoded by the declared charset when it is not UTF-8.
// Throws NotJsonError otherwise, and for a body nested deeper than kMaxReplyDepth.
ResultMap readJsonObject(const ServiceReply &reply);

// At quit: every request in flight, and every later one, fails at once with ConnectionError.
void abortAllRequests();
bool requestsAborted();
