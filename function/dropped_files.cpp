#include "dropped_files.h"

#include "article_source.h"
#include "batch_files.h"

#include <QDir>
#include <QFileInfo>

namespace {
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
    if (!isArticleFileName(info.fileName())) {
        result.failure = DroppedTextFailure::NotTextFile;
        return result;
    }
    result.maxBytes = maxSourceBytes(info.fileName());
    const ArticleSource source = readArticleSource(info.filePath());
    switch (source.status) {
    case ArticleSource::Status::Unreadable:
        result.failure = DroppedTextFailure::Unreadable;
        return result;
    case ArticleSource::Status::Undecodable:
        result.failure = DroppedTextFailure::Undecodable;
        return result;
    case ArticleSource::Status::TooLarge:
        result.failure = DroppedTextFailure::TooLarge;
        return result;
    case ArticleSource::Status::Refused:
        result.failure = DroppedTextFailure::DocumentRefused;
        result.refusal = source.refusal;
        return result;
    case ArticleSource::Status::Read:
        break;
    }
    result.text = source.text;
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
            const QStringList names = folder.entryList(articleNameFilters(), QDir::Files, QDir::Name);
            for (const QString &name : names)
                add(joinPath(folder.absolutePath(), name));
        } else if (info.isFile() && isArticleFileName(info.fileName())) {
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
