#pragma once
// The account registration request.
//
// Error contract of register_login::BackendThread: it emits exactly one map per run.
//   a JSON object with code and msg   -> the reply as received, unread keys included
//   no reply, body not JSON, code or msg missing
//                                     -> logged through the failure handler, then one
//                                        requestFailureMap (code 500, failure true)
#include "result_map.h"
#include "service_session.h"
#include "worker.h"

#include <QString>

namespace register_login {

class BackendThread : public Worker {
    Q_OBJECT
public:
    BackendThread(QString username, QString password, QString phone, RequestLimits limits = {},
                  QObject *parent = nullptr);

protected:
    void work() override;

private:
    const QString username;
    const QString password;
    const QString phone;
    const RequestLimits limits;
};

} // namespace register_login
