#include "reply_failure.h"

#include "failure.h"
#include "utf8.h"

ResultMap readReplyWithKeys(const ServiceReply &reply, std::initializer_list<const char *> keys) {
    ResultMap map = readJsonObject(reply);
    for (const char *key : keys)
        if (!map.contains(key))
            throw MissingKeyError(std::string("reply without ") + key);
    return map;
}

ResultMap requestFailureMap(const std::exception_ptr &failure) {
    QString msg = kBadReplyMsg;
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ConnectionError &) {
        msg = kConnectionFailedMsg;
    } catch (...) {
    }
    ResultMap map = ResultMap::object();
    map["code"] = 500;
    map["msg"] = qstringToUtf8(msg);
    map["failure"] = true;
    return map;
}

bool isRequestFailure(const ResultMap &map) {
    if (!map.is_object())
        return false;
    const auto it = map.find("failure");
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

std::optional<ResultMap> takeRequestFailure(const QString &where) {
    if (requestsAborted())
        return std::nullopt;
    reportCurrentException(where);
    return requestFailureMap(std::current_exception());
}
