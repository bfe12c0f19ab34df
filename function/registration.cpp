#include "registration.h"

#include "endpoints.h"
#include "reply_failure.h"

#include <utility>

namespace register_login {

BackendThread::BackendThread(QString username, QString password, QString phone, RequestLimits limits,
                             QObject *parent)
    : Worker(parent), username(std::move(username)), password(std::move(password)), phone(std::move(phone)),
      limits(limits) {}

void BackendThread::work() {
    ResultMap reply;
    try {
        PlainClient plain;
        reply = readReplyWithKeys(endpoints::registerAccount(plain, username, password, phone, limits),
                                  {"code", "msg"});
    } catch (...) {
        if (const auto failure = takeRequestFailure(QStringLiteral("register_login::BackendThread")))
            emit data(*failure);
        return;
    }
    emit data(reply);
}

} // namespace register_login
