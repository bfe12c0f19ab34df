#pragma once
// Asking the credential store directly, as the tests' own witness of what the window
// put there, and the files a window run leaves in the working directory.
#include "account_fixture.h"

#include "function/credential_store.h"
#include "function/remembered_login.h"

#include <QDirIterator>

// Runs one store call and waits for its answer (a test may wait; the window never does).
inline std::optional<StoreAnswer>
askStore(const std::function<void(QObject *, std::function<void(const StoreAnswer &)>)> &call) {
    QObject context;
    std::optional<StoreAnswer> answer;
    call(&context, [&answer](const StoreAnswer &given) { answer = given; });
    QTest::qWaitFor([&] { return answer.has_value(); }, kMustHappenMs);
    return answer;
}

inline std::optional<StoreAnswer> storedPassword(const QString &username) {
    return askStore([&](QObject *context, auto done) { readStoredPassword(username, context, done); });
}

inline void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every file under `root` (icons excluded) whose bytes hold `needle`.
inline QStringList filesHolding(const QString &root, const QByteArray &needle) {
    QStringList holders;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.contains(QStringLiteral("/icons/")))
            continue;
        if (fileBytes(path).contains(needle))
            holders << path;
    }
    return holders;
}
