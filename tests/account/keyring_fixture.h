#pragma once
// Asking the credential store directly, as the tests' own witness of what the window
// put there, and the files a window run leaves in the working directory.
#include "account_fixture.h"

#include "function/credential_store.h"
#include "function/remembered_login.h"

// Runs one store call and waits for its answer (a test may wait; the window never does).
// No answer in time reads as an unavailable store.
inline StoreAnswer
askStore(const std::function<void(QObject *, std::function<void(const StoreAnswer &)>)> &call) {
    QObject context;
    std::optional<StoreAnswer> answer;
    call(&context, [&answer](const StoreAnswer &given) { answer = given; });
    if (!QTest::qWaitFor([&] { return answer.has_value(); }, kMustHappenMs))
        return StoreAnswer{StoreStatus::Unavailable, QString(), QStringLiteral("no answer in time")};
    return *answer;
}

inline StoreAnswer storedPassword(const QString &username) {
    return askStore([&](QObject *context, auto done) { readStoredPassword(username, context, done); });
}

inline void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
