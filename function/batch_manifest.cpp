#include "batch_manifest.h"

#include "article_source.h"
#include "batch_files.h"
#include "disk_sync.h"
#include "function_zh.h"
#include "utf8.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {
const char *outcomeName(BatchOutcome outcome) {
    switch (outcome) {
    case BatchOutcome::Converted:
        return "converted";
    case BatchOutcome::Failed:
        return "failed";
    case BatchOutcome::Skipped:
        return "skipped";
    }
    return "failed";
}

std::optional<BatchOutcome> outcomeFromName(const std::string &name) {
    for (BatchOutcome outcome : {BatchOutcome::Converted, BatchOutcome::Failed, BatchOutcome::Skipped})
        if (name == outcomeName(outcome))
            return outcome;
    return std::nullopt;
}

bool isInteger(const ResultMap &line, const char *key) {
    const auto value = line.find(key);
    return value != line.end() && value->is_number_integer();
}

bool isText(const ResultMap &line, const char *key) {
    const auto value = line.find(key);
    return value != line.end() && value->is_string();
}

std::optional<ManifestEntry> entryFrom(const ResultMap &line) {
    if (!isInteger(line, "run") || !isText(line, "source") || !isInteger(line, "size") ||
        !isInteger(line, "mtime") || !isText(line, "outcome") || !isText(line, "reason") ||
        !isText(line, "output"))
        return std::nullopt;
    const auto outcome = outcomeFromName(line["outcome"].get<std::string>());
    if (!outcome)
        return std::nullopt;
    ManifestEntry entry;
    entry.run = line["run"].get<int>();
    entry.source = jsonText(line["source"]);
    entry.stamp = {line["size"].get<qint64>(), line["mtime"].get<qint64>()};
    entry.outcome = *outcome;
    entry.reason = jsonText(line["reason"]);
    entry.output = jsonText(line["output"]);
    return entry;
}
} // namespace

bool stateHasNoCopy(const QString &state) {
    using namespace function_zh;
    return state == kStateUnreadable || state == kStateTooLong || state == kStateTimedOut ||
           isDocxRefusalState(state);
}

QString manifestPath(const QString &outputFolder) {
    return joinPath(outputFolder, kManifestName);
}

SourceStamp stampOf(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

ManifestState readManifest(const QString &outputFolder) {
    ManifestState state;
    QFile file(manifestPath(outputFolder));
    if (!file.open(QIODevice::ReadOnly))
        return state;
    QList<ManifestEntry> lastRunEntries;
    while (!file.atEnd()) {
        const QByteArray raw = file.readLine();
        // A line without its line feed was cut short while it was written.
        if (!raw.endsWith('\n'))
            break;
        const ResultMap line =
            ResultMap::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false);
        if (!line.is_object() || !isInteger(line, "run"))
            continue;
        const int run = line["run"].get<int>();
        if (line.contains("started")) {
            if (run > state.lastRun) {
                state.lastRun = run;
                lastRunEntries.clear();
            }
            continue;
        }
        const auto entry = entryFrom(line);
        if (!entry)
            continue;
        if (entry->outcome != BatchOutcome::Skipped)
            state.latest.insert(entry->source, *entry);
        if (entry->run == state.lastRun)
            lastRunEntries << *entry;
    }
    QSet<QString> seen;
    for (const ManifestEntry &entry : lastRunEntries)
        if (entry.outcome == BatchOutcome::Failed && !seen.contains(entry.source)) {
            seen.insert(entry.source);
            state.lastRunFailures << entry.source;
        }
    return state;
}

QStringList alreadyConverted(const ManifestState &state, const QStringList &files) {
    QStringList converted;
    for (const QString &file : files) {
        const auto entry = state.latest.constFind(file);
        if (entry == state.latest.constEnd() || entry->outcome != BatchOutcome::Converted)
            continue;
        if (entry->stamp != stampOf(file) || !QFileInfo(entry->output).isFile())
            continue;
        converted << file;
    }
    return converted;
}

QStringList filesToRetry(const ManifestState &state) {
    QStringList files;
    for (const QString &source : state.lastRunFailures) {
        const auto entry = state.latest.constFind(source);
        if (entry != state.latest.constEnd() && entry->outcome == BatchOutcome::Failed)
            files << source;
    }
    return files;
}

ManifestWriter::ManifestWriter(QString outputFolder) : path_(manifestPath(outputFolder)) {}

bool ManifestWriter::beginRun(int run, int fileCount, QString *error) {
    run_ = run;
    ResultMap line = ResultMap::object();
    line["run"] = run;
    line["started"] = qstringToUtf8(QDateTime::currentDateTime().toString(Qt::ISODate));
    line["files"] = fileCount;
    return appendLine(line, error);
}

bool ManifestWriter::append(const ManifestEntry &entry, QString *error) {
    ResultMap line = ResultMap::object();
    line["run"] = entry.run;
    line["source"] = qstringToUtf8(entry.source);
    line["size"] = entry.stamp.size;
    line["mtime"] = entry.stamp.mtimeMs;
    line["outcome"] = outcomeName(entry.outcome);
    line["reason"] = qstringToUtf8(entry.reason);
    line["output"] = qstringToUtf8(entry.output);
    return appendLine(line, error);
}

bool ManifestWriter::appendLine(const ResultMap &line, QString *error) {
    QFile file(path_);
    const auto fail = [&] {
        if (error)
            *error = QStringLiteral("cannot append to %1: %2").arg(path_, file.errorString());
        return false;
    };
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return fail();
    QByteArray bytes = QByteArray::fromStdString(line.dump()) + '\n';
    // A line torn by a kill would swallow this one: finish it first, so that only it is lost.
    if (file.size() > 0) {
        if (!file.seek(file.size() - 1))
            return fail();
        char last = 0;
        if (file.read(&last, 1) != 1)
            return fail();
        if (last != '\n')
            bytes.prepend('\n');
    }
    if (file.write(bytes) != bytes.size() || !file.flush())
        return fail();
    if (!syncToDisk(file.handle()))
        return fail();
    return true;
}

BatchRunRecorder::BatchRunRecorder(QString outputFolder, QStringList files)
    : folder_(std::move(outputFolder)), files_(std::move(files)), before_(readManifest(folder_)),
      writer_(folder_) {}

bool BatchRunRecorder::begin(QString *error) {
    stamps_.clear();
    stamps_.reserve(files_.size());
    for (const QString &file : files_)
        stamps_ << stampOf(file);
    return writer_.beginRun(before_.lastRun + 1, files_.size(), error);
}

bool BatchRunRecorder::recordSkipped(const QString &source, QString *error) {
    ManifestEntry entry;
    entry.run = writer_.run();
    entry.source = source;
    entry.stamp = stampOf(source);
    entry.outcome = BatchOutcome::Skipped;
    entry.reason = QStringLiteral("已转换");
    const auto previous = before_.latest.constFind(source);
    if (previous != before_.latest.constEnd())
        entry.output = previous->output;
    return writer_.append(entry, error);
}

bool BatchRunRecorder::record(const ResultMap &report, QString *error) {
    const bool fileReport = jsonKeyEquals(report, "code", 100);
    if (!fileReport && !jsonKeyEquals(report, "code", 500))
        return true;
    int index = next_;
    if (fileReport && report.contains("file_num") && report["file_num"].is_number_integer())
        index = report["file_num"].get<int>() - 1;
    if (index < 0 || index >= files_.size())
        return true;
    next_ = index + 1;

    ManifestEntry entry;
    entry.run = writer_.run();
    entry.source = files_.at(index);
    entry.stamp = stamps_.value(index);
    const QString title = fileTitle(entry.source);
    const QString copy = joinPath(failureFolderPath(folder_), title);
    if (fileReport) {
        entry.reason = jsonText(report["state"]);
        if (entry.reason == function_zh::kStateConverted) {
            entry.outcome = BatchOutcome::Converted;
            entry.output = joinPath(folder_, resultFileName(title));
        } else if (!stateHasNoCopy(entry.reason)) {
            entry.output = copy;
        }
    } else {
        entry.reason = jsonText(report["msg"]);
        if (QFileInfo(copy).isFile())
            entry.output = copy;
    }
    if (entry.outcome == BatchOutcome::Failed)
        ++failures_;
    // A file that failed before and is converted now leaves no stale failure copy
    // behind: each source ends with one result or one copy. Only a copy this
    // manifest recorded is removed.
    const auto previous = before_.latest.constFind(entry.source);
    if (entry.outcome == BatchOutcome::Converted && previous != before_.latest.constEnd() &&
        previous->outcome == BatchOutcome::Failed && previous->output == copy)
        QFile::remove(copy);
    return writer_.append(entry, error);
}
