#include "batch_files.h"

#include "text_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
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

namespace {
QString canonicalOrAbsolute(const QFileInfo &info) {
    const QString resolved = info.canonicalFilePath();
    return resolved.isEmpty() ? info.absoluteFilePath() : resolved;
}

QString folded(const QString &path) {
    return fileNameCaseSensitivity() == Qt::CaseInsensitive ? path.toCaseFolded() : path;
}

// Resolves each folder once: a run's sources mostly share one or a few, and resolving
// a path costs a look at every one of its components.
class FolderResolver {
public:
    const QString &operator()(const QString &folder) {
        auto it = resolved.constFind(folder);
        if (it == resolved.constEnd())
            it = resolved.insert(folder, canonicalOrAbsolute(QFileInfo(folder)));
        return *it;
    }

private:
    QHash<QString, QString> resolved;
};
} // namespace

QString firstFileInFolder(const QStringList &files, const QString &folder) {
    const QString target = folded(canonicalOrAbsolute(QFileInfo(folder)));
    FolderResolver resolve;
    for (const QString &file : files)
        if (folded(resolve(QFileInfo(file).absolutePath())) == target)
            return file;
    return {};
}

QStringList withoutSameFiles(const QStringList &sources) {
    QStringList distinct;
    QSet<QString> seen;
    FolderResolver resolve;
    for (const QString &source : sources) {
        const QFileInfo info(source);
        // A file that is no link is known by its resolved folder and its own name; only
        // a link needs resolving in full.
        QString key;
        if (!info.exists())
            key = info.absoluteFilePath();
        else if (info.isSymLink())
            key = canonicalOrAbsolute(info);
        else
            key = joinPath(resolve(info.absolutePath()), info.fileName());
        key = folded(key);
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
