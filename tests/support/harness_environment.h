#pragma once
// The environment for a test that runs the program (or a harness of it) as a child process.
#include <QProcessEnvironment>

inline QProcessEnvironment harnessEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The end of the program does not depend on the display; without X there are no
    // D-Bus helper threads either, whose uninstrumented library ThreadSanitizer misreads.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Qt's offscreen platform never frees its screen; leaks are the window tests' business.
    const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0"));
    return environment;
}
