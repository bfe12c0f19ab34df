#include "register_login.h"

#include "endpoints.h"
#include "immortal.h"
#include "reply_failure.h"

#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace {
// Never destroyed: a result may still be in flight while the process exits.
struct SessionTokens {
    std::mutex lock;
    std::map<std::uint64_t, std::shared_ptr<ServiceSession>> pending;
    std::uint64_t next = 1;
};
SessionTokens &tokens() {
    return immortal<SessionTokens>();
}
} // namespace

ResultMap sessionToken(std::shared_ptr<ServiceSession> session) {
    SessionTokens &t = tokens();
    std::lock_guard<std::mutex> guard(t.lock);
    const std::uint64_t id = t.next++;
    t.pending.emplace(id, std::move(session));
    return ResultMap{{"session_token", id}};
}

std::shared_ptr<ServiceSession> takeLoginSession(const ResultMap &token) {
    if (!token.is_object())
        return nullptr;
    const auto id = token.find("session_token");
    if (id == token.end() || !id->is_number_unsigned())
        return nullptr;
    SessionTokens &t = tokens();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto found = t.pending.find(id->get<std::uint64_t>());
    if (found == t.pending.end())
        return nullptr;
    std::shared_ptr<ServiceSession> session = std::move(found->second);
    t.pending.erase(found);
    return session;
}

int unclaimedSessionCount() {
    SessionTokens &t = tokens();
    std::lock_guard<std::mutex> guard(t.lock);
    return int(t.pending.size());
}

BackendThread_login::BackendThread_login(QString username, QString password, QObject *parent)
    : Worker(parent), username(std::move(username)), password(std::move(password)),
      session(std::make_shared<ServiceSession>()) {}

void BackendThread_login::work() {
    ResultMap outcome;
    ResultMap summary;
    try {
        outcome = readJsonObject(endpoints::login(*session, username, password));
        const auto validation = outcome.find("validation");
        if (validation == outcome.end())
            throw std::runtime_error("the login reply has no validation");
        if (!jsonNumberEquals(*validation, 1)) {
            emit data(ResultMap{{"validation", 400}});
            return;
        }
        summary = readJsonObject(endpoints::accountData(*session));
    } catch (const ConnectionError &) {
        emit data(ResultMap{{"validation", 500}});
        return;
    }
    outcome["validation"] = 200;
    outcome["data"] = std::move(summary);
    outcome["session"] = sessionToken(session);
    emit data(outcome);
}

BackendThread_grzx::BackendThread_grzx(std::shared_ptr<ServiceSession> session, QObject *parent)
    : Worker(parent), session(std::move(session)) {}

void BackendThread_grzx::work() {
    emit data(readJsonObject(endpoints::accountData(*session)));
}

BackendThread_liuyan::BackendThread_liuyan(std::shared_ptr<ServiceSession> session, QString message,
                                           QObject *parent)
    : Worker(parent), session(std::move(session)), message(std::move(message)) {}

void BackendThread_liuyan::work() {
    emit data(readJsonObject(endpoints::feedback(*session, message)));
}

namespace register_login {

BackendThread::BackendThread(QString username, QString password, QString phone, RequestLimits limits,
                             QObject *parent)
    : Worker(parent), username(std::move(username)), password(std::move(password)), phone(std::move(phone)),
      limits(limits) {}

void BackendThread::work() {
    ResultMap reply;
    try {
        PlainClient plain;
        reply =
            readReplyWithKeys(endpoints::registerAccount(plain, username, password, phone, limits), {"code"});
        // An account that was created is created, said or not; a refusal needs its reason.
        if (!jsonKeyEquals(reply, "code", 200) && !reply.contains("msg"))
            throw MissingKeyError("reply without msg");
    } catch (...) {
        if (const auto failure = takeRequestFailure(QStringLiteral("register_login::BackendThread")))
            emit data(*failure);
        return;
    }
    emit data(reply);
}

} // namespace register_login
