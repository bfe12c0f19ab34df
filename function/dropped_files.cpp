#include "dropped_files.h"

#include "batch_files.h"
#include "text_decode.h"

#include <QDir>
#include <QFileInfo>

namespace {
// The dialog's filter "*.txt" takes the suffix in any letter case.
bool hasTextSuffix(const QString &path) {
    return path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive);
}

QString folderOf(const QString &path) {
    return path.left(std::max(path.lastIndexOf(QLatin1Char('/')), 0));
}
} // namespace

DroppedText readDroppedText(const QStringList &paths) {
    DroppedText result;
    if (paths.size() != 1) {
        result.failure = DroppedTextFailure::SeveralFiles;
        return result;
    }
    const QFileInfo info(paths.constFirst());
    // Checked before opening: reading a pipe or a device would block the window.
    if (!info.isFile()) {
        result.failure = DroppedTextFailure::NotRegularFile;
        return result;
    }
    if (!hasTextSuffix(info.fileName())) {
        result.failure = DroppedTextFailure::NotTextFile;
        return result;
    }
    QByteArray bytes;
    switch (readSourceFile(info.filePath(), &bytes)) {
    case SourceRead::Unreadable:
        result.failure = DroppedTextFailure::Unreadable;
        return result;
    case SourceRead::TooLarge:
        result.failure = DroppedTextFailure::TooLarge;
        return result;
    case SourceRead::Read:
        break;
    }
    try {
        result.text = decodeText(bytes).text;
    } catch (const TextDecodeError &) {
        result.failure = DroppedTextFailure::Undecodable;
    }
    return result;
}

DroppedBatch collectDroppedBatch(const QStringList &paths) {
    DroppedBatch result;
    QStringList files;
    const auto add = [&files](const QString &path) {
        if (!files.contains(path, fileNameCaseSensitivity()))
            files << path;
    };
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            const QDir folder(QDir::cleanPath(info.absoluteFilePath()));
            const QStringList names = folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
            for (const QString &name : names)
                add(joinPath(folder.absolutePath(), name));
        } else if (info.isFile() && hasTextSuffix(info.fileName())) {
            add(QDir::cleanPath(info.absoluteFilePath()));
        } else {
            ++result.skipped;
        }
    }
    if (files.isEmpty()) {
        result.failure = DroppedBatchFailure::NoTextFiles;
        return result;
    }
    // The duplicate check rebuilds every remaining path from the first one's folder.
    const QString folder = folderOf(files.constFirst());
    for (const QString &file : qAsConst(files)) {
        if (QString::compare(folderOf(file), folder, fileNameCaseSensitivity()) != 0) {
            result.failure = DroppedBatchFailure::SeveralFolders;
            return result;
        }
    }
    result.files = files;
    return result;
}
