#pragma once
// The account workers: sign-up, login (with the account summary that follows it),
// the user-centre refresh and feedback.
//
// Error contract:
//   register_login::BackendThread (sign-up) emits exactly one map per run:
//                         a JSON object with code and msg, or with code 200 alone
//                                                             -> the reply as received, unread keys included
//                         no reply, body not JSON, code missing, msg missing from another code
//                                                             -> logged through the failure handler, then one
//                                                                requestFailureMap (code 500, failure true)
//   BackendThread_login   connection failure of either post   -> {validation 500}
//                         validation true (or a number equal to 1)
//                                                             -> the login reply with validation 200,
//                                                                data = the summary, session = a token
//                                                                (takeLoginSession)
//                         any other validation                -> {validation 400}
//                         a body that is not JSON, a reply without validation
//                                                             -> the failure handler, nothing emitted
//   BackendThread_grzx    emits the summary as received; every failure goes to the failure handler
//   BackendThread_liuyan  emits the reply as received; every failure goes to the failure handler
#include "result_map.h"
#include "service_session.h"
#include "worker.h"

#include <QString>
#include <memory>

// A ResultMap holds JSON only, so the login result carries its session as a token;
// the receiving slot claims the session once. A token already claimed, or not a
// token at all, gives null.
ResultMap sessionToken(std::shared_ptr<ServiceSession> session);
std::shared_ptr<ServiceSession> takeLoginSession(const ResultMap &token);
// Sessions handed out in a result and not claimed yet.
int unclaimedSessionCount();

class BackendThread_login : public Worker {
    Q_OBJECT
public:
    // Creates the fresh session this login will use.
    BackendThread_login(QString username, QString password, QObject *parent = nullptr);

protected:
    void work() override;

private:
    const QString username;
    const QString password;
    const std::shared_ptr<ServiceSession> session;
};

class BackendThread_grzx : public Worker {
    Q_OBJECT
public:
    explicit BackendThread_grzx(std::shared_ptr<ServiceSession> session, QObject *parent = nullptr);
    // The session the refresh went out through: its answer belongs to that login only.
    const std::shared_ptr<ServiceSession> &refreshSession() const { return session; }

protected:
    void work() override;

private:
    const std::shared_ptr<ServiceSession> session;
};

class BackendThread_liuyan : public Worker {
    Q_OBJECT
public:
    BackendThread_liuyan(std::shared_ptr<ServiceSession> session, QString message, QObject *parent = nullptr);

protected:
    void work() override;

private:
    const std::shared_ptr<ServiceSession> session;
    const QString message;
};

// Three workers of the program are called BackendThread; this one registers an account.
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
