#pragma once
// The nine endpoints, apart from HTTP: a parsed request in, a JSON reply out.
#include "account_store.h"
#include "rewrite_memory.h"
#include "service_options.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

struct ServiceRequest {
    std::string method; // "GET", "POST"
    std::string path;
    std::string contentType; // as sent
    std::string body;
    std::string client;       // the peer's address
    std::string sessionToken; // the session cookie's value, empty without one
};

struct ServiceResponse {
    int status = 200;
    nlohmann::ordered_json json; // the body, unless html is set
    std::string html;
    std::string setCookie; // a Set-Cookie header value, empty for none
};

struct DemoAccount {
    std::string username;
    std::string phone;
    std::string password; // known only when it was just created
    bool created = false;
};

constexpr const char *kSessionCookie = "moxu_session";
constexpr std::size_t kMaxArticleCodePoints = 5000;
constexpr std::int64_t kSmsValidSeconds = 5 * 60;
constexpr std::int64_t kSmsIntervalSeconds = 60;

class ServiceLogic {
public:
    ServiceLogic(const ServiceOptions &options, const std::string &databaseFile);

    ServiceResponse handle(const ServiceRequest &request);

    // Creates the demo account unless it exists already; with resetPassword an existing one
    // gets a new password (its note in the state folder was lost). `created` then says
    // that `password` is new.
    DemoAccount ensureDemoAccount(bool resetPassword = false);
    AccountStore &store() { return m_store; }
    // Tests move time forward without waiting.
    void setClock(std::function<std::int64_t()> clock);
    std::int64_t now() const;

private:
    struct Session {
        std::int64_t userId = 0;
        std::int64_t lastSeen = 0;
        int pendingPieces = 0; // detection pieces since the last end-of-run post
    };

    ServiceResponse update(const ServiceRequest &request);
    ServiceResponse sms(const ServiceRequest &request);
    ServiceResponse registerAccount(const ServiceRequest &request);
    ServiceResponse login(const ServiceRequest &request);
    ServiceResponse uselist(std::int64_t userId);
    ServiceResponse liuyan(const ServiceRequest &request, std::int64_t userId);
    ServiceResponse convert(const ServiceRequest &request, std::optional<std::int64_t> userId);
    ServiceResponse detectPiece(const ServiceRequest &request, const std::string &token);
    ServiceResponse endDetection(const std::string &token, std::int64_t userId, const std::string &client);

    std::optional<std::int64_t> sessionUser(const std::string &token);
    std::string newSession(std::int64_t userId);
    void writeSmsLog(const std::string &line);
    void logRequest(const std::string &path, const std::string &text);

    ServiceOptions m_options;
    AccountStore m_store;
    std::string m_dummyHash; // verified against for unknown users, so both cases take as long

    mutable std::mutex m_lock; // sessions and clock
    std::map<std::string, Session> m_sessions;
    std::function<std::int64_t()> m_clock;
    std::mutex m_smsLogLock;
    std::mutex m_requestLogLock;
    RewriteMemory m_rewrites;
};
