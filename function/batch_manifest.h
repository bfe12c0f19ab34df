#pragma once
// What the batch runs into one output folder have done, kept in that folder so that a
// run cut short (a crash, a kill, a power cut) can go on where it stopped, and the
// files that failed can be sent again on their own.
//
// One JSON object per line, appended:
//   {"run":3,"started":"2026-12-24T15:00:00","files":120}            a run begins
//   {"run":3,"source":"/a/1.txt","size":812,"mtime":1766588400000,
//    "outcome":"converted","reason":"转换成功","output":"/out/1.txt",
//    "output_size":1650,"output_sha256":"9f86…"}                      one file's outcome
//   {"run":3,"ended":120}                                            every file was handled
// A run that checks what it wrote adds to a converted line "score":81.3, "rounds":1 and
// "met":true, and keeps scores.csv in the folder as the table of the latest scores.
// A line is appended only once the file it names is complete on disk, so a torn last
// line is all a kill can leave, and reading drops it. Lines of older versions carry no
// output size and digest; their results are not vouched for and are sent again.
#include "batch_files.h"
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

// How original a converted result came out, once it was checked.
struct OriginalityRecord {
    double score = 0; // the detection page's figure
    int rounds = 0;   // rewrite rounds after the conversion
    bool met = false; // score >= the run's minimum
};

// Kept next to the manifest: one row per latest converted file with a score.
inline const QString kScoresName = QStringLiteral("scores.csv");

struct ManifestEntry {
    int run = 0;
    QString source;
    SourceStamp stamp;
    BatchOutcome outcome = BatchOutcome::Failed;
    QString reason;       // the state or message the log showed
    QString output;       // the result file or failure copy; empty when none was written
    FileIdentity written; // what `output` was when it was recorded
    std::optional<OriginalityRecord> originality;
};

struct ManifestState {
    int lastRun = 0;           // 0: no run yet
    bool lastRunEnded = false; // the last run handled all its files (not stopped, not cut short)
    // Per source, its latest converted or failed entry (a skip changes nothing).
    QHash<QString, ManifestEntry> latest;
    // The sources that failed in the last run, in the order it took them.
    QStringList lastRunFailures;
};

// Lines that are not a complete entry (a torn last line, a hand edit) are passed over.
// A missing manifest is an empty state.
ManifestState readManifest(const QString &outputFolder);

// Of `files`, those the manifest holds as converted whose source is unchanged and
// whose result is still the file that run wrote, in the order of `files`. With
// `scored`, only those whose result was also checked for originality: a run that
// checks takes the others again, so that every result it leaves has a score.
QStringList alreadyConverted(const ManifestState &state, const QStringList &files, bool scored = false);

// The table of scores.csv for the latest entries: a header row, then one row per
// converted file with a score, by the result's file name.
QString scoresTable(const QHash<QString, ManifestEntry> &latest);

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
    // Several lines with one flush to the disk.
    bool append(const QVector<ManifestEntry> &entries, QString *error);
    bool endRun(int fileCount, QString *error);
    int run() const { return run_; }

private:
    bool appendLines(const QVector<ResultMap> &lines, QString *error);
    QString path_;
    int run_ = 0;
};

// Records one run's outcomes. It lives with the run's worker, which calls it only
// once a file's result or failure copy is whole on disk, in the order of the files.
class BatchRunRecorder {
public:
    // `skipped`: files left out as converted before; they are recorded as skipped.
    BatchRunRecorder(QString outputFolder, QStringList files, QStringList skipped = {});
    // Stamps the files and starts the run; call before any file is read, so that a change
    // made while the run goes on shows as a change next time.
    bool begin(QString *error);
    // The outcome of files[index]. `output` is the result or failure copy written for
    // it (empty when none); a failure copy left by its earlier failure goes once it is
    // converted, unless that copy has been replaced since.
    bool record(int index, BatchOutcome outcome, const QString &reason, const QString &output,
                QString *error);
    // Several files' outcomes at once, with one flush of the manifest.
    struct FileRecord {
        int index = 0;
        BatchOutcome outcome = BatchOutcome::Failed;
        QString reason;
        QString output;
        std::optional<OriginalityRecord> originality;
    };
    // scores.csv is replaced whole after the lines that change it, so that it always
    // agrees with the manifest.
    bool record(const QVector<FileRecord> &records, QString *error);
    // Every file of the run has been recorded.
    bool end(QString *error);
    bool hadFailures() const { return failures_ > 0; }

private:
    QString folder_;
    QStringList files_;
    QStringList skipped_;
    QVector<SourceStamp> stamps_;
    ManifestState before_;
    QHash<QString, ManifestEntry> latest_; // before_.latest with this run's lines
    ManifestWriter writer_;
    int failures_ = 0;
};
