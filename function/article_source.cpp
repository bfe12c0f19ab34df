#include "article_source.h"

#include "docx_text.h"
#include "text_decode.h"
#include "text_file.h"

#include <QHash>
#include <QSaveFile>
#include <algorithm>

namespace {
const QString kTextSuffix = QStringLiteral(".txt");
const QString kDocxSuffix = QStringLiteral(".docx");

QString refusalState(DocxReadError::Reason reason) {
    switch (reason) {
    case DocxReadError::Reason::NotZip:
        return kStateDocxNotZip;
    case DocxReadError::Reason::NoDocument:
        return kStateDocxNoDocument;
    case DocxReadError::Reason::Encrypted:
        return kStateDocxEncrypted;
    case DocxReadError::Reason::TooLarge:
        return kStateDocxTooLarge;
    case DocxReadError::Reason::Damaged:
        break;
    }
    return kStateDocxDamaged;
}

bool saveBytes(const QString &path, const QByteArray &bytes, QString *error) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && commitWhole(file))
        return true;
    if (error)
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    file.cancelWriting();
    return false;
}
} // namespace

bool isTextFileName(const QString &name) {
    return name.endsWith(kTextSuffix, Qt::CaseInsensitive);
}

bool isDocxFileName(const QString &name) {
    return name.endsWith(kDocxSuffix, Qt::CaseInsensitive);
}

bool isArticleFileName(const QString &name) {
    return isTextFileName(name) || isDocxFileName(name);
}

QStringList articleNameFilters() {
    return {QLatin1Char('*') + kTextSuffix, QLatin1Char('*') + kDocxSuffix};
}

QString resultFileName(const QString &title) {
    if (!isDocxFileName(title))
        return title;
    return title.left(title.size() - kDocxSuffix.size()) + kTextSuffix;
}

QList<ResultNameClash> resultNameClashes(const QStringList &sources, Qt::CaseSensitivity sensitivity) {
    QList<ResultNameClash> names;
    QHash<QString, int> byName; // where each name stands in `names`
    for (const QString &source : sources) {
        const QString name = resultFileName(fileTitle(source));
        const QString key = sensitivity == Qt::CaseInsensitive ? name.toCaseFolded() : name;
        const auto same = byName.constFind(key);
        if (same == byName.constEnd()) {
            byName.insert(key, int(names.size()));
            names.append({name, {source}});
        } else {
            names[*same].sources.append(source);
        }
    }
    QList<ResultNameClash> clashes;
    for (const ResultNameClash &entry : qAsConst(names))
        if (entry.sources.size() > 1)
            clashes.append(entry);
    return clashes;
}

qint64 maxSourceBytes(const QString &path) {
    return isDocxFileName(path) ? kMaxDocxFileBytes : kMaxSourceFileBytes;
}

bool isDocxRefusalState(const QString &state) {
    return state == kStateDocxNotZip || state == kStateDocxNoDocument || state == kStateDocxEncrypted ||
           state == kStateDocxTooLarge || state == kStateDocxDamaged || state == kStateDocxEmpty;
}

ArticleSource readArticleSource(const QString &path) {
    ArticleSource source;
    QByteArray bytes;
    switch (readSourceFile(path, &bytes, maxSourceBytes(path))) {
    case SourceRead::Unreadable:
        source.status = ArticleSource::Status::Unreadable;
        return source;
    case SourceRead::TooLarge:
        source.status = ArticleSource::Status::TooLarge;
        return source;
    case SourceRead::Read:
        break;
    }
    if (isDocxFileName(path)) {
        try {
            source.text = readDocxText(bytes);
            source.original = bytes;
            if (source.text.trimmed().isEmpty()) {
                source = ArticleSource();
                source.status = ArticleSource::Status::Refused;
                source.refusal = kStateDocxEmpty;
            }
        } catch (const DocxReadError &e) {
            source.status = ArticleSource::Status::Refused;
            source.refusal = refusalState(e.reason());
        }
        return source;
    }
    try {
        source.text = decodeText(bytes).text;
    } catch (const TextDecodeError &) {
        source.status = ArticleSource::Status::Undecodable;
    }
    return source;
}

bool writeSourceFailureCopy(const QString &outputFolder, const QString &title, const ArticleSource &source,
                            QString *error) {
    if (receiverWritesFailureCopy(title))
        return writeFailureCopy(outputFolder, title, source.text, error);
    if (!ensureFailureFolder(outputFolder)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(failureFolderPath(outputFolder));
        return false;
    }
    return saveBytes(joinPath(failureFolderPath(outputFolder), title), source.original, error);
}

bool receiverWritesFailureCopy(const QString &title) {
    return !isDocxFileName(title);
}
