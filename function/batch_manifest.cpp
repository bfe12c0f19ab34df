#include "batch_manifest.h"

#include "article_source.h"
#include "batch_files.h"
#include "disk_sync.h"
#include "splitting.h"
#include "text_file.h"
#include "utf8.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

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
    if (isInteger(line, "output_size") && isText(line, "output_sha256"))
        entry.written = {line["output_size"].get<qint64>(),
                         QByteArray::fromStdString(line["output_sha256"].get<std::string>())};
    const auto score = line.find("score");
    if (score != line.end() && score->is_number() && isInteger(line, "rounds") && line.contains("met") &&
        line["met"].is_boolean())
        entry.originality =
            OriginalityRecord{score->get<double>(), line["rounds"].get<int>(), line["met"].get<bool>()};
    return entry;
}

} // namespace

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
                state.lastRunEnded = false;
                lastRunEntries.clear();
            }
            continue;
        }
        if (line.contains("ended")) {
            if (run == state.lastRun)
                state.lastRunEnded = true;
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

QStringList alreadyConverted(const ManifestState &state, const QStringList &files, bool scored) {
    QStringList converted;
    for (const QString &file : files) {
        const auto entry = state.latest.constFind(file);
        if (entry == state.latest.constEnd() || entry->outcome != BatchOutcome::Converted)
            continue;
        if (scored && !entry->originality)
            continue;
        if (entry->stamp != stampOf(file) || !stillTheSame(entry->output, entry->written))
            continue;
        converted << file;
    }
    return converted;
}

namespace {
QString csvField(const QString &field) {
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"')) &&
        !field.contains(QLatin1Char('\n')) && !field.contains(QLatin1Char('\r')))
        return field;
    QString quoted = field;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
} // namespace

QString scoresTable(const QHash<QString, ManifestEntry> &latest) {
    QStringList rows;
    for (const ManifestEntry &entry : latest)
        if (entry.outcome == BatchOutcome::Converted && entry.originality && !entry.output.isEmpty())
            rows << QStringList{csvField(QFileInfo(entry.output).fileName()),
                                scoreText(entry.originality->score),
                                QString::number(entry.originality->rounds),
                                entry.originality->met ? QStringLiteral("yes") : QStringLiteral("no")}
                        .join(QLatin1Char(','));
    rows.sort();
    rows.prepend(QStringLiteral("file,score,rounds,met"));
    return rows.join(QLatin1Char('\n')) + QLatin1Char('\n');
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
    return appendLines({line}, error);
}

namespace {
ResultMap lineOf(const ManifestEntry &entry) {
    ResultMap line = ResultMap::object();
    line["run"] = entry.run;
    line["source"] = qstringToUtf8(entry.source);
    line["size"] = entry.stamp.size;
    line["mtime"] = entry.stamp.mtimeMs;
    line["outcome"] = outcomeName(entry.outcome);
    line["reason"] = qstringToUtf8(entry.reason);
    line["output"] = qstringToUtf8(entry.output);
    if (entry.written.known()) {
        line["output_size"] = entry.written.size;
        line["output_sha256"] = entry.written.sha256.toStdString();
    }
    if (entry.originality) {
        line["score"] = entry.originality->score;
        line["rounds"] = entry.originality->rounds;
        line["met"] = entry.originality->met;
    }
    return line;
}
} // namespace

bool ManifestWriter::append(const ManifestEntry &entry, QString *error) {
    return appendLines({lineOf(entry)}, error);
}

bool ManifestWriter::append(const QVector<ManifestEntry> &entries, QString *error) {
    QVector<ResultMap> lines;
    lines.reserve(entries.size());
    for (const ManifestEntry &entry : entries)
        lines << lineOf(entry);
    return appendLines(lines, error);
}

bool ManifestWriter::endRun(int fileCount, QString *error) {
    ResultMap line = ResultMap::object();
    line["run"] = run_;
    line["ended"] = fileCount;
    return appendLines({line}, error);
}

bool ManifestWriter::appendLines(const QVector<ResultMap> &lines, QString *error) {
    if (lines.isEmpty())
        return true;
    QFile file(path_);
    const auto fail = [&] {
        if (error)
            *error = QStringLiteral("cannot append to %1: %2").arg(path_, file.errorString());
        return false;
    };
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return fail();
    QByteArray bytes;
    for (const ResultMap &line : lines)
        bytes += QByteArray::fromStdString(line.dump()) + '\n';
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

BatchRunRecorder::BatchRunRecorder(QString outputFolder, QStringList files, QStringList skipped)
    : folder_(std::move(outputFolder)), files_(std::move(files)), skipped_(std::move(skipped)),
      before_(readManifest(folder_)), latest_(before_.latest), writer_(folder_) {}

bool BatchRunRecorder::begin(QString *error) {
    stamps_.clear();
    stamps_.reserve(files_.size());
    for (const QString &file : qAsConst(files_))
        stamps_ << stampOf(file);
    if (!writer_.beginRun(before_.lastRun + 1, files_.size(), error))
        return false;
    // A run killed between a manifest line and the table after it left the table behind
    // the manifest: it is made from the manifest again before this run adds to either.
    const bool scored = std::any_of(latest_.cbegin(), latest_.cend(), [](const ManifestEntry &entry) {
        return entry.outcome == BatchOutcome::Converted && entry.originality;
    });
    if (scored && !saveTextFile(joinPath(folder_, kScoresName), scoresTable(latest_), error))
        return false;
    QVector<ManifestEntry> entries;
    for (const QString &source : qAsConst(skipped_)) {
        ManifestEntry entry;
        entry.run = writer_.run();
        entry.source = source;
        entry.stamp = stampOf(source);
        entry.outcome = BatchOutcome::Skipped;
        entry.reason = QStringLiteral("已转换");
        const auto previous = before_.latest.constFind(source);
        if (previous != before_.latest.constEnd()) {
            entry.output = previous->output;
            entry.written = previous->written;
        }
        entries << entry;
    }
    return entries.isEmpty() || writer_.append(entries, error);
}

bool BatchRunRecorder::record(int index, BatchOutcome outcome, const QString &reason, const QString &output,
                              QString *error) {
    return record(QVector<FileRecord>{{index, outcome, reason, output, std::nullopt}}, error);
}

bool BatchRunRecorder::record(const QVector<FileRecord> &records, QString *error) {
    QVector<ManifestEntry> entries;
    for (const FileRecord &record : records) {
        if (record.index < 0 || record.index >= files_.size())
            continue;
        ManifestEntry entry;
        entry.run = writer_.run();
        entry.source = files_.at(record.index);
        entry.stamp = stamps_.value(record.index);
        entry.outcome = record.outcome;
        entry.reason = record.reason;
        entry.output = record.output;
        entry.originality = record.originality;
        if (!record.output.isEmpty())
            entry.written = identityOf(record.output);
        if (record.outcome == BatchOutcome::Failed)
            ++failures_;
        // Each source ends with one result or one copy: a copy its earlier failure left goes
        // now, but only while it is still that copy; another source of the same name may
        // have failed since and put its own there.
        const auto previous = before_.latest.constFind(entry.source);
        if (record.outcome == BatchOutcome::Converted && previous != before_.latest.constEnd() &&
            previous->outcome == BatchOutcome::Failed && !previous->output.isEmpty() &&
            previous->output != record.output && stillTheSame(previous->output, previous->written))
            QFile::remove(previous->output);
        entries << entry;
    }
    if (entries.isEmpty())
        return true;
    if (!writer_.append(entries, error))
        return false;
    // Rewritten only when a score comes or goes: a run that checks nothing leaves no table.
    bool scoresChanged = false;
    for (const ManifestEntry &entry : qAsConst(entries)) {
        const auto previous = latest_.constFind(entry.source);
        if (entry.originality || (previous != latest_.constEnd() && previous->originality))
            scoresChanged = true;
        latest_.insert(entry.source, entry);
    }
    return !scoresChanged || saveTextFile(joinPath(folder_, kScoresName), scoresTable(latest_), error);
}

bool BatchRunRecorder::end(QString *error) {
    return writer_.endRun(files_.size(), error);
}
