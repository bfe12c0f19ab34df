#pragma once
// What the account workers (SMS code, registration) hand to the window when a request
// yields no usable reply, so that the window can release itself and say why.
#include "result_map.h"
#include "service_session.h"

#include <QString>
#include <exception>
#include <initializer_list>
#include <optional>

inline const QString kConnectionFailedMsg = QStringLiteral("服务器连接失败");
inline const QString kBadReplyMsg = QStringLiteral("服务器返回数据异常");

// A reply that is JSON but lacks a key the worker reads.
class MissingKeyError : public ServiceError {
public:
    using ServiceError::ServiceError;
};

// The reply as one JSON object holding every key in `keys`; throws NotJsonError or MissingKeyError.
ResultMap readReplyWithKeys(const ServiceReply &reply, std::initializer_list<const char *> keys);

// {code 500, msg, failure true}: `failure` tells the window that the client, not the
// service, gave up, so no field is to blame. msg is kConnectionFailedMsg when no reply
// came, kBadReplyMsg otherwise.
ResultMap requestFailureMap(const std::exception_ptr &failure);
bool isRequestFailure(const ResultMap &map);

// For a worker's catch block: logs the failure through the failure handler (as any
// uncaught failure would be) and returns the map to emit; returns nothing at quit,
// when every request fails on purpose.
std::optional<ResultMap> takeRequestFailure(const QString &where);
