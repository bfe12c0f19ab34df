#include "batch_files.h"

#include "text_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

QString fileTitle(const QString &path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString joinPath(const QString &folder, const QString &name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString failureFolderPath(const QString &outputFolder) {
    return joinPath(outputFolder, kFailureFolderName);
}

bool ensureFailureFolder(const QString &outputFolder) {
    const QString path = failureFolderPath(outputFolder);
    // mkdir fails for the loser of a race with the other thread; what counts is the folder.
    QDir().mkdir(path);
    return QFileInfo(path).isDir();
}

bool writeFailureCopy(const QString &outputFolder, const QString &title, const QString &text,
                      QString *error) {
    if (!ensureFailureFolder(outputFolder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(failureFolderPath(outputFolder));
        return false;
    }
    return saveTextFile(joinPath(failureFolderPath(outputFolder), title), text, error);
}

SourceRead readSourceFile(const QString &path, QByteArray *bytes, qint64 maxBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return SourceRead::Unreadable;
    if (file.size() > maxBytes)
        return SourceRead::TooLarge;
    // The size can change under us (or be unknown): never read past the limit.
    *bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return SourceRead::Unreadable;
    return bytes->size() > maxBytes ? SourceRead::TooLarge : SourceRead::Read;
}

Qt::CaseSensitivity fileNameCaseSensitivity() {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

bool sameFolder(const QString &a, const QString &b) {
    const auto canonical = [](const QString &path) {
        const QFileInfo info(path);
        const QString resolved = info.canonicalFilePath();
        return resolved.isEmpty() ? info.absoluteFilePath() : resolved;
    };
    return QString::compare(canonical(a), canonical(b), fileNameCaseSensitivity()) == 0;
}

QStringList withoutSameFiles(const QStringList &sources) {
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &source : sources) {
        const QFileInfo info(source);
        const QString canonical = info.canonicalFilePath();
        QString key = canonical.isEmpty() ? info.absoluteFilePath() : canonical;
        if (fileNameCaseSensitivity() == Qt::CaseInsensitive)
            key = key.toCaseFolded();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        distinct << source;
    }
    return distinct;
}

FileIdentity identityOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return {};
    return {file.size(), hash.result().toHex()};
}

bool stillTheSame(const QString &path, const FileIdentity &identity) {
    // The size first: a replaced file is rarely the same length, and it spares the read.
    return identity.known() && QFileInfo(path).size() == identity.size && identityOf(path) == identity;
}
