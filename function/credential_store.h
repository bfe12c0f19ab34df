#pragma once
// The remembered password in the platform's credential store (Windows Credential
// Manager, the Secret Service on Linux), one entry per user name under a fixed
// application name. Every call returns at once; the answer comes on the calling
// thread's event loop. A store that is missing or locked may hold a job open for
// as long as a password prompt stays unanswered, so nobody may wait for one.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

inline const QString kCredentialService = QStringLiteral("墨序AI伪原创");

enum class StoreStatus { Done, NotFound, Unavailable };

struct StoreAnswer {
    StoreStatus status = StoreStatus::Unavailable;
    QString password;  // with Done of a read
    QString errorText; // with Unavailable: the store's own message
};

// `context` ends the wait: once it is destroyed the answer is dropped.
void readStoredPassword(const QString &username, QObject *context,
                        std::function<void(const StoreAnswer &)> done);
void storePassword(const QString &username, const QString &password, QObject *context,
                   std::function<void(const StoreAnswer &)> done);
