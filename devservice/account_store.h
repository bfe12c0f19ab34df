#pragma once
// The stand-in's accounts, SMS codes, usage records and feedback in one SQLite file.
// Every statement is parameterised; one lock serialises access, so each method is atomic.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Poco::Data {
class Session;
}

struct Account {
    std::int64_t id = 0;
    std::string username;
    std::string phone;
    std::string passwordHash;
    std::string level;
    std::string state;        // "正常" or "禁用"
    std::int64_t expires = 0; // seconds since the epoch; a member until then
    int points = 0;
};

struct UsageRecord {
    std::string event;
    std::string state;
    std::string usetime; // "YYYY-MM-DD HH:MM:SS", local time
    std::string type;
};

enum class SmsRequest { Sent, TooSoon };
enum class Charge { Member, Point, Guest, Exhausted };

class AccountStore {
public:
    explicit AccountStore(const std::string &databaseFile);
    ~AccountStore();

    std::optional<Account> findByName(const std::string &username);
    std::optional<Account> findByPhone(const std::string &phone);
    std::optional<Account> findById(std::int64_t id);
    // False when the user name or the phone is taken.
    bool createAccount(const Account &account);
    // False when there is no such user.
    bool setPasswordHash(const std::string &username, const std::string &passwordHash);

    // Stores `code` for the phone unless one was sent less than minInterval seconds ago.
    SmsRequest storeSmsCode(const std::string &phone, const std::string &code, std::int64_t now,
                            std::int64_t minInterval);
    // When the last code for the phone was sent, if any.
    std::optional<std::int64_t> smsSentAt(const std::string &phone);
    void forgetSmsCode(const std::string &phone);

    // One conversion: a member goes free, others spend a point; a guest (userId empty) has
    // `guestQuota` per day and client address. The usage record is written in the same step.
    Charge chargeConversion(std::optional<std::int64_t> userId, const std::string &client, int guestQuota,
                            std::int64_t now, const UsageRecord &record);
    void addUsage(std::optional<std::int64_t> userId, const std::string &client, const UsageRecord &record);
    std::vector<UsageRecord> recentUsage(std::int64_t userId, int limit);
    void addFeedback(std::int64_t userId, const std::string &message, std::int64_t now);
    int feedbackCount(std::int64_t userId);

private:
    std::optional<Account> findBy(const std::string &column, const std::string &value);
    void insertUsage(std::optional<std::int64_t> userId, const std::string &client,
                     const UsageRecord &record);

    std::mutex m_lock;
    std::unique_ptr<Poco::Data::Session> m_db;
    // Prepared once: a conversion runs them on every request. They read and write the
    // fields below, which only the holder of m_lock touches.
    struct Prepared;
    std::unique_ptr<Prepared> m_prepared;
};

// Local time "YYYY-MM-DD HH:MM:SS" and the date "YYYY-MM-DD".
std::string localTimeText(std::int64_t secondsSinceEpoch);
std::string localDateText(std::int64_t secondsSinceEpoch);
