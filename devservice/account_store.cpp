#include "account_store.h"
#include "platform.h"

#include <Poco/Data/SQLite/Connector.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>
#include <ctime>

using namespace Poco::Data::Keywords;

namespace {

std::string formatLocal(std::int64_t seconds, const char *format) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    const std::tm parts = localTime(t);
    char buf[32];
    std::strftime(buf, sizeof buf, format, &parts);
    return buf;
}

} // namespace

struct AccountStore::Prepared {
    Poco::Nullable<Poco::Int64> user;
    std::string client, event, state, usetime, day, type;
    Poco::Int64 id = 0, expires = 0;
    int points = 0;
    int guestUsed = 0;
    Poco::Data::Statement insertUsage;
    Poco::Data::Statement selectCharge;
    Poco::Data::Statement countGuest;
    Poco::Data::Statement bumpGuest;

    explicit Prepared(Poco::Data::Session &db)
        : insertUsage(db), selectCharge(db), countGuest(db), bumpGuest(db) {
        insertUsage << "INSERT INTO usage (user_id, client, event, state, usetime, day, type) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)",
            use(user), use(client), use(event), use(state), use(usetime), use(day), use(type);
        selectCharge << "SELECT expires, points FROM users WHERE id = ?", into(expires), into(points),
            use(id);
        countGuest << "SELECT used FROM guest_usage WHERE client = ? AND day = ?", into(guestUsed),
            use(client), use(day);
        bumpGuest << "INSERT INTO guest_usage (client, day, used) VALUES (?, ?, 1) "
                     "ON CONFLICT (client, day) DO UPDATE SET used = used + 1",
            use(client), use(day);
    }
};

std::string localTimeText(std::int64_t secondsSinceEpoch) {
    return formatLocal(secondsSinceEpoch, "%Y-%m-%d %H:%M:%S");
}
std::string localDateText(std::int64_t secondsSinceEpoch) {
    return formatLocal(secondsSinceEpoch, "%Y-%m-%d");
}

AccountStore::AccountStore(const std::string &databaseFile) {
    Poco::Data::SQLite::Connector::registerConnector();
    m_db = std::make_unique<Poco::Data::Session>("SQLite", databaseFile);
    Poco::Data::Session &db = *m_db;
    std::string mode;
    db << "PRAGMA journal_mode=WAL", into(mode), now;
    db << "PRAGMA synchronous=NORMAL", now;
    db << "PRAGMA busy_timeout=5000", now;
    db << "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY, username TEXT NOT NULL UNIQUE, "
          "phone TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL, level TEXT NOT NULL, state TEXT NOT "
          "NULL, "
          "expires INTEGER NOT NULL, points INTEGER NOT NULL)",
        now;
    db << "CREATE TABLE IF NOT EXISTS usage (id INTEGER PRIMARY KEY, user_id INTEGER, client TEXT NOT NULL, "
          "event TEXT NOT NULL, state TEXT NOT NULL, usetime TEXT NOT NULL, day TEXT NOT NULL, type TEXT NOT "
          "NULL)",
        now;
    db << "CREATE INDEX IF NOT EXISTS usage_by_user ON usage (user_id, id)", now;
    db << "CREATE INDEX IF NOT EXISTS usage_by_guest ON usage (client, day) WHERE user_id IS NULL", now;
    // Counting a day's guest rows on every conversion grew with each one served: a long
    // run spent more time in the count than in the conversion. The counts are kept here
    // and taken afresh from the usage rows at each start.
    db << "CREATE TABLE IF NOT EXISTS guest_usage (client TEXT NOT NULL, day TEXT NOT NULL, "
          "used INTEGER NOT NULL, PRIMARY KEY (client, day))",
        now;
    db << "DELETE FROM guest_usage", now;
    db << "INSERT INTO guest_usage (client, day, used) "
          "SELECT client, day, COUNT(*) FROM usage WHERE user_id IS NULL GROUP BY client, day",
        now;
    db << "CREATE TABLE IF NOT EXISTS sms_codes (phone TEXT PRIMARY KEY, code TEXT NOT NULL, "
          "sent_at INTEGER NOT NULL)",
        now;
    db << "CREATE TABLE IF NOT EXISTS feedback (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, "
          "message TEXT NOT NULL, created INTEGER NOT NULL)",
        now;
    m_prepared = std::make_unique<Prepared>(db);
}

AccountStore::~AccountStore() = default;

std::optional<Account> AccountStore::findBy(const std::string &column, const std::string &value) {
    // `column` is one of our own constants, never outside input.
    std::lock_guard<std::mutex> guard(m_lock);
    Account a;
    std::string key = value;
    Poco::Data::Statement select(*m_db);
    select << "SELECT id, username, phone, password_hash, level, state, expires, points FROM users WHERE " +
                  column + " = ? LIMIT 1",
        into(a.id), into(a.username), into(a.phone), into(a.passwordHash), into(a.level), into(a.state),
        into(a.expires), into(a.points), use(key);
    if (select.execute() == 0)
        return std::nullopt;
    return a;
}

std::optional<Account> AccountStore::findByName(const std::string &username) {
    return findBy("username", username);
}
std::optional<Account> AccountStore::findByPhone(const std::string &phone) {
    return findBy("phone", phone);
}

std::optional<Account> AccountStore::findById(std::int64_t id) {
    std::lock_guard<std::mutex> guard(m_lock);
    Account a;
    Poco::Data::Statement select(*m_db);
    select
        << "SELECT id, username, phone, password_hash, level, state, expires, points FROM users WHERE id = ?",
        into(a.id), into(a.username), into(a.phone), into(a.passwordHash), into(a.level), into(a.state),
        into(a.expires), into(a.points), use(id);
    if (select.execute() == 0)
        return std::nullopt;
    return a;
}

bool AccountStore::createAccount(const Account &account) {
    std::lock_guard<std::mutex> guard(m_lock);
    Account a = account;
    int taken = 0;
    *m_db << "SELECT COUNT(*) FROM users WHERE username = ? OR phone = ?", into(taken), use(a.username),
        use(a.phone), now;
    if (taken)
        return false;
    *m_db << "INSERT INTO users (username, phone, password_hash, level, state, expires, points) "
             "VALUES (?, ?, ?, ?, ?, ?, ?)",
        use(a.username), use(a.phone), use(a.passwordHash), use(a.level), use(a.state), use(a.expires),
        use(a.points), now;
    return true;
}

bool AccountStore::setPasswordHash(const std::string &username, const std::string &passwordHash) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::string name = username, hash = passwordHash;
    int found = 0;
    *m_db << "SELECT COUNT(*) FROM users WHERE username = ?", into(found), use(name), now;
    if (!found)
        return false;
    *m_db << "UPDATE users SET password_hash = ? WHERE username = ?", use(hash), use(name), now;
    return true;
}

SmsRequest AccountStore::storeSmsCode(const std::string &phone, const std::string &code,
                                      std::int64_t nowSeconds, std::int64_t minInterval) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::string p = phone, c = code;
    std::int64_t sentAt = 0;
    Poco::Data::Statement select(*m_db);
    select << "SELECT sent_at FROM sms_codes WHERE phone = ?", into(sentAt), use(p);
    if (select.execute() > 0 && nowSeconds - sentAt < minInterval && nowSeconds >= sentAt)
        return SmsRequest::TooSoon;
    *m_db << "INSERT OR REPLACE INTO sms_codes (phone, code, sent_at) VALUES (?, ?, ?)", use(p), use(c),
        use(nowSeconds), now;
    return SmsRequest::Sent;
}

std::optional<std::int64_t> AccountStore::smsSentAt(const std::string &phone) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::string p = phone;
    std::int64_t sentAt = 0;
    Poco::Data::Statement select(*m_db);
    select << "SELECT sent_at FROM sms_codes WHERE phone = ?", into(sentAt), use(p);
    if (select.execute() == 0)
        return std::nullopt;
    return sentAt;
}

void AccountStore::forgetSmsCode(const std::string &phone) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::string p = phone;
    *m_db << "DELETE FROM sms_codes WHERE phone = ?", use(p), now;
}

void AccountStore::insertUsage(std::optional<std::int64_t> userId, const std::string &client,
                               const UsageRecord &record) {
    Prepared &p = *m_prepared;
    p.user.clear();
    if (userId)
        p.user = *userId;
    p.client = client;
    p.event = record.event;
    p.state = record.state;
    p.usetime = record.usetime;
    p.day = record.usetime.substr(0, 10);
    p.type = record.type;
    p.insertUsage.execute();
    if (!userId)
        p.bumpGuest.execute();
}

Charge AccountStore::chargeConversion(std::optional<std::int64_t> userId, const std::string &client,
                                      int guestQuota, std::int64_t nowSeconds, const UsageRecord &record) {
    std::lock_guard<std::mutex> guard(m_lock);
    Charge charge;
    if (!userId) {
        Prepared &p = *m_prepared;
        p.client = client;
        p.day = localDateText(nowSeconds);
        p.guestUsed = 0; // stays so when no row says otherwise
        p.countGuest.execute();
        if (p.guestUsed >= guestQuota)
            return Charge::Exhausted;
        charge = Charge::Guest;
    } else {
        Prepared &p = *m_prepared;
        p.id = *userId;
        if (p.selectCharge.execute() == 0)
            return Charge::Exhausted;
        std::int64_t id = p.id;
        const std::int64_t expires = p.expires;
        const int points = p.points;
        if (expires > nowSeconds) {
            charge = Charge::Member;
        } else if (points > 0) {
            *m_db << "UPDATE users SET points = points - 1 WHERE id = ?", use(id), now;
            charge = Charge::Point;
        } else {
            return Charge::Exhausted;
        }
    }
    insertUsage(userId, client, record);
    return charge;
}

void AccountStore::addUsage(std::optional<std::int64_t> userId, const std::string &client,
                            const UsageRecord &record) {
    std::lock_guard<std::mutex> guard(m_lock);
    insertUsage(userId, client, record);
}

std::vector<UsageRecord> AccountStore::recentUsage(std::int64_t userId, int limit) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> events, states, times, types;
    *m_db << "SELECT event, state, usetime, type FROM usage WHERE user_id = ? ORDER BY id DESC LIMIT ?",
        into(events), into(states), into(times), into(types), use(userId), use(limit), now;
    std::vector<UsageRecord> records;
    for (std::size_t i = 0; i < events.size(); ++i)
        records.push_back({events[i], states[i], times[i], types[i]});
    return records;
}

void AccountStore::addFeedback(std::int64_t userId, const std::string &message, std::int64_t nowSeconds) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::string m = message;
    *m_db << "INSERT INTO feedback (user_id, message, created) VALUES (?, ?, ?)", use(userId), use(m),
        use(nowSeconds), now;
}

int AccountStore::feedbackCount(std::int64_t userId) {
    std::lock_guard<std::mutex> guard(m_lock);
    int count = 0;
    *m_db << "SELECT COUNT(*) FROM feedback WHERE user_id = ?", into(count), use(userId), now;
    return count;
}
