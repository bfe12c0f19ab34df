#pragma once
// Word documents for the tests, written at test time by docx_fixtures.py (Python's zipfile).
#include <QProcess>
#include <QString>
#include <QStringList>

namespace docx_fixtures {

// Writes the named fixtures (all of them when none are named) into `folder`.
inline bool write(const QString &folder, const QStringList &names = {}) {
    QProcess python;
    python.start(QStringLiteral("python3"),
                 QStringList{QStringLiteral(MOXU_SOURCE_DIR "/tests/support/docx_fixtures.py"), folder} +
                     names);
    return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

// A document of `codePoints` code points of Chinese text in paragraphs, line feeds included.
inline bool writeText(const QString &path, int codePoints) {
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral(MOXU_SOURCE_DIR "/tests/support/docx_fixtures.py"), QStringLiteral("--text"),
                  QString::number(codePoints), path});
    return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

// A document of these paragraphs (plain text, no markup).
inline bool writeParagraphs(const QString &path, const QStringList &paragraphs) {
    QProcess python;
    python.start(QStringLiteral("python3"),
                 QStringList{QStringLiteral(MOXU_SOURCE_DIR "/tests/support/docx_fixtures.py"),
                             QStringLiteral("--paragraphs"), path} +
                     paragraphs);
    return python.waitForFinished(60000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

} // namespace docx_fixtures
