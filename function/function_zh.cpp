#include "function_zh.h"

#include "endpoints.h"
#include "error_log.h"
#include "failure.h"
#include "utf8.h"

#include <exception>
#include <utility>

namespace function_zh {

namespace {
ResultMap failureMap(int code, const QString &msg) {
    ResultMap map = ResultMap::object();
    map["code"] = code;
    map["msg"] = qstringToUtf8(msg);
    return map;
}
} // namespace

ResultMap requestMap(const QString &aitd, const QString &content) {
    ResultMap map = ResultMap::object();
    map["title"] = "";
    // The literal writer escapes a lone surrogate in the article; plain UTF-8 would make it "?".
    map["aitd"] = qstringToWtf8(aitd);
    map["content"] = qstringToWtf8(content);
    return map;
}

ConversionResult get_zhuanhuan_data(const std::shared_ptr<ServiceSession> &session,
                                    const ResultMap &dict_data, const QString &wzpb, const QString &bltp,
                                    const QString &qcbq, const QString &type_msg, RequestLimits limits) {
    ConversionResult result;
    try {
        if (session) {
            result.reply = endpoints::conversion(*session, dict_data, wzpb, bltp, qcbq, type_msg, limits);
        } else {
            PlainClient plain;
            result.reply = endpoints::conversion(plain, dict_data, wzpb, bltp, qcbq, type_msg, limits);
        }
    } catch (const ReadTimeoutError &) {
        result.marker = kTimeoutMarker;
    }
    return result;
}

BackendThread::BackendThread(std::shared_ptr<ServiceSession> session, ResultMap dict_data,
                             QString option_data4, QString option_data9, QString option_data10,
                             RequestLimits limits, QObject *parent)
    : Worker(parent), session(std::move(session)), dict_data(std::move(dict_data)),
      option_data4(std::move(option_data4)), option_data9(std::move(option_data9)),
      option_data10(std::move(option_data10)), limits(limits) {}

void BackendThread::work() {
    ConversionResult result;
    try {
        result = get_zhuanhuan_data(session, dict_data, option_data4, option_data9, option_data10,
                                    endpoints::kSingleMode, limits);
    } catch (...) {
        // At quit the request fails on purpose; the worker base keeps quiet about it.
        if (requestsAborted())
            throw;
        appendErrorLog(workerRecord(failureText(std::current_exception())));
        emit data(failureMap(500, QStringLiteral("转换失败")));
        return;
    }
    if (result.timedOut()) {
        emit data(failureMap(304, QStringLiteral("转换超时")));
        return;
    }
    if (result.reply.status == 500) {
        emit data(failureMap(500, QStringLiteral("服务器内部错误")));
        return;
    }
    ResultMap map;
    try {
        map = readJsonObject(result.reply);
    } catch (const NotJsonError &) {
        emit data(failureMap(500, QStringLiteral("转换失败")));
        return;
    }
    if (!map.is_object()) {
        emit data(failureMap(500, QStringLiteral("转换失败")));
        return;
    }
    emit data(map);
}

} // namespace function_zh
