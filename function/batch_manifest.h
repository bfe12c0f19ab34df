#pragma once
// What the batch runs into one output folder have done, kept in that folder so that a
// run cut short (a crash, a kill, a power cut) can go on where it stopped, and the
// files that failed can be sent again on their own.
//
// One JSON object per line, appended:
//   {"run":3,"started":"2026-12-24T15:00:00","files":120}            a run begins
//   {"run":3,"source":"/a/1.txt","size":812,"mtime":1766588400000,
//    "outcome":"converted","reason":"转换成功","output":"/out/1.txt"}  one file's outcome
// A line is appended only once the file it names is complete on disk, so a torn last
// line is all a kill can leave, and reading drops it.
#include "result_map.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

// Not a ".txt" name, so it never meets a source's title or the duplicate check.
inline const QString kManifestName = QStringLiteral(".moxu-batch.jsonl");

QString manifestPath(const QString &outputFolder);

// What a source file looked like when a run took it: a file changed since (size or
// modification time) is sent again.
struct SourceStamp {
    qint64 size = -1; // -1: the file was not there
    qint64 mtimeMs = 0;
    bool operator==(const SourceStamp &other) const { return size == other.size && mtimeMs == other.mtimeMs; }
    bool operator!=(const SourceStamp &other) const { return !(*this == other); }
};
SourceStamp stampOf(const QString &path);

enum class BatchOutcome { Converted, Failed, Skipped };

struct ManifestEntry {
    int run = 0;
    QString source;
    SourceStamp stamp;
    BatchOutcome outcome = BatchOutcome::Failed;
    QString reason; // the state or message the log showed
    QString output; // the result file or failure copy; empty when none was written
};

struct ManifestState {
    int lastRun = 0; // 0: no run yet
    // Per source, its latest converted or failed entry (a skip changes nothing).
    QHash<QString, ManifestEntry> latest;
    // The sources that failed in the last run, in the order it took them.
    QStringList lastRunFailures;
};

// Whether a file report's state is one that comes with no failure copy (the file was
// never sent, or its request timed out).
bool stateHasNoCopy(const QString &state);

// Lines that are not a complete entry (a torn last line, a hand edit) are passed over.
// A missing manifest is an empty state.
ManifestState readManifest(const QString &outputFolder);

// Of `files`, those the manifest holds as converted whose source is unchanged and
// whose result is still there, in the order of `files`.
QStringList alreadyConverted(const ManifestState &state, const QStringList &files);

// The failures of the last run that have not been converted since.
QStringList filesToRetry(const ManifestState &state);

// Appends to one folder's manifest. Each call writes whole lines and flushes them to
// the disk before it returns.
class ManifestWriter {
public:
    explicit ManifestWriter(QString outputFolder);
    // Starts run number `run`; false, with the reason, when the manifest cannot be written.
    bool beginRun(int run, int fileCount, QString *error);
    bool append(const ManifestEntry &entry, QString *error);
    int run() const { return run_; }

private:
    bool appendLine(const ResultMap &line, QString *error);
    QString path_;
    int run_ = 0;
};

// Follows one run's reports and records each file's outcome once it is on disk. The
// reports come in the order of the run's files, one outcome (a file report or a
// failure report) per file; a failure report's copy is written before it is recorded.
class BatchRunRecorder {
public:
    BatchRunRecorder(QString outputFolder, QStringList files);
    // Stamps the files before the worker reads any, so that a change made while the
    // run goes on shows as a change next time.
    bool begin(QString *error);
    bool recordSkipped(const QString &source, QString *error);
    // A report of the run's worker; the end report and unknown maps are ignored.
    bool record(const ResultMap &report, QString *error);
    // Whether this run has recorded a failure so far.
    bool hadFailures() const { return failures_ > 0; }

private:
    QString folder_;
    QStringList files_;
    QVector<SourceStamp> stamps_;
    ManifestState before_;
    ManifestWriter writer_;
    int next_ = 0; // index of the file whose outcome comes next
    int failures_ = 0;
};
