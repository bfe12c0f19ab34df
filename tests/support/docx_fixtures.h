#pragma once
// Word documents for the tests, written at test time by docx_fixtures.py (Python's zipfile).
#include "support/timing.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace docx_fixtures {

// Runs the script to its end. A sanitized test preloads a library built with the
// sanitizer, which python3 cannot load.
inline bool runScript(const QStringList &arguments) {
    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_PRELOAD"));
    python.setProcessEnvironment(environment);
    python.start(QStringLiteral("python3"),
                 QStringList{QStringLiteral(MOXU_SOURCE_DIR "/tests/support/docx_fixtures.py")} + arguments);
    return python.waitForFinished(kMustHappenMs) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

// Writes the named fixtures (all of them when none are named) into `folder`.
inline bool write(const QString &folder, const QStringList &names = {}) {
    return runScript(QStringList{folder} + names);
}

// A document of `codePoints` code points of Chinese text in paragraphs, line feeds included.
inline bool writeText(const QString &path, int codePoints) {
    return runScript({QStringLiteral("--text"), QString::number(codePoints), path});
}

// A document of these paragraphs (plain text, no markup).
inline bool writeParagraphs(const QString &path, const QStringList &paragraphs) {
    return runScript(QStringList{QStringLiteral("--paragraphs"), path} + paragraphs);
}

} // namespace docx_fixtures
