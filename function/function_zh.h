#pragma once
// The conversion request shared by single and batch conversion, and the
// single-article worker.
//
// Error contract of function_zh::BackendThread: it emits exactly one map per run.
//   read time-out                          -> {code 304, msg "转换超时"}
//   HTTP status 500                        -> {code 500, msg "服务器内部错误"}
//   body that is not one JSON object       -> {code 500, msg "转换失败"}
//   any other failure of the request       -> a worker record in info/error.log,
//                                             then {code 500, msg "转换失败"}
//   a JSON object with any other status    -> the object unchanged
//   the program is quitting               -> nothing: no record, no map
// Nothing reaches the failure handler.
#include "result_map.h"
#include "service_session.h"
#include "worker.h"

#include <QString>
#include <memory>

namespace function_zh {

// What get_zhuanhuan_data returns in place of a reply when a wait for reply data ran out.
inline const QString kTimeoutMarker = QStringLiteral("超时");

struct ConversionResult {
    ServiceReply reply; // meaningful only when not timed out
    QString marker;     // kTimeoutMarker after a read time-out, empty otherwise
    bool timedOut() const { return marker == kTimeoutMarker; }
};

// The request map: title (empty), aitd, content, in this order. Its texts are WTF-8
// (qstringToWtf8), so that the literal writer can escape a lone surrogate of the article.
ResultMap requestMap(const QString &aitd, const QString &content);

// Posts one conversion request through session, or through a plain client
// without cookies when session is null. The reply comes back unparsed whatever
// its status. A read time-out gives the marker; every other failure
// (ConnectionError, TLS, a bad request map, ...) propagates.
ConversionResult get_zhuanhuan_data(const std::shared_ptr<ServiceSession> &session,
                                    const ResultMap &dict_data, const QString &wzpb, const QString &bltp,
                                    const QString &qcbq, const QString &type_msg, RequestLimits limits = {});

class BackendThread : public Worker {
    Q_OBJECT
public:
    BackendThread(std::shared_ptr<ServiceSession> session, ResultMap dict_data, QString option_data4,
                  QString option_data9, QString option_data10, RequestLimits limits = {},
                  QObject *parent = nullptr);

protected:
    void work() override;

private:
    const std::shared_ptr<ServiceSession> session;
    const ResultMap dict_data;
    const QString option_data4;
    const QString option_data9;
    const QString option_data10;
    const RequestLimits limits;
};

} // namespace function_zh
