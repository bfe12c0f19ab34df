#pragma once
// The program's runs without a window: moxuai --batch ... converts files into a folder
// with the window's decoding, requests, result and failure files, manifest and resume;
// moxuai --detect ... rates files as the detection page does and writes its reports.
#include <QString>
#include <QStringList>
#include <optional>

// Exit statuses of a command-line run (a stopped one ends with kStoppedStatus, 130).
constexpr int kBatchAllConverted = 0; // --detect: every file was rated
constexpr int kBatchSomeFailed = 1;   // also: the login was refused or could not be made
constexpr int kBatchBadUsage = 2;     // also: nothing to do

// The width the detection page starts with.
constexpr int kDefaultDetectWidth = 22;

struct BatchCommand {
    enum class Mode { Batch, Detect };
    enum class Earlier { Refuse, Resume, Restart }; // what to do with a manifest that is there
    Mode mode = Mode::Batch;
    bool help = false;
    QString out;
    QString channel = QStringLiteral("Ai1");
    bool typeset = false;
    bool keepImages = false;
    bool stripTags = false;
    int parallel = 0; // files in flight; 0: the batch_parallel setting
    Earlier earlier = Earlier::Refuse;
    bool dryRun = false;
    bool json = false;
    QString user;                                   // empty: the remembered login
    bool passwordStdin = false;                     // the password is the first line of standard input
    std::optional<int> width = kDefaultDetectWidth; // --detect; nothing: split at punctuation
    // --batch: each result checked and improved (--min-originality N, --max-rounds R);
    // nothing: no check. The results are cut at kDefaultDetectWidth.
    std::optional<int> minOriginality;
    int maxRounds = 2;
    QStringList inputs;
};

// Whether the command line asks for a run without a window (--batch or --detect);
// otherwise the program starts its window and the command line is Qt's alone.
bool isBatchCommandLine(int argc, char **argv);

// `arguments` without the program's name. Nothing, with the reason, on bad usage.
std::optional<BatchCommand> parseBatchCommand(const QStringList &arguments, QString *error);
// The whole command-line help, both runs, in Chinese and English.
QString batchHelpText();

// The sources the inputs name, in order: a file as it is, a folder's ".txt" and ".docx" files
// (not its subfolders) by name. Nothing, with the reason, when an input is missing.
std::optional<QStringList> collectBatchSources(const QStringList &inputs, QString *error);

// The title that two of the sources share, if any: both results would land in one file.
std::optional<QString> titleClash(const QStringList &sources);

// The terminal's progress line, e.g. "已完成 3/10  失败 1  12.0 篇/分  剩余 0:35".
QString batchProgressLine(int done, int total, int failed, qint64 elapsedMs);
// h:mm:ss, or m:ss under an hour.
QString clockText(qint64 seconds);

// Runs the batch or the detection under a QCoreApplication it creates; returns the exit status.
int runBatchCommand(int argc, char **argv);
