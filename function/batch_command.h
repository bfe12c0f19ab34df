#pragma once
// The batch run from the command line: moxuai --batch ... converts files into a folder
// without a window, with the window's decoding, requests, result and failure files,
// manifest and resume.
#include <QString>
#include <QStringList>
#include <optional>

// Exit statuses of a batch run.
constexpr int kBatchAllConverted = 0;
constexpr int kBatchSomeFailed = 1;
constexpr int kBatchBadUsage = 2; // also: nothing to do

struct BatchCommand {
    enum class Earlier { Refuse, Resume, Restart }; // what to do with a manifest that is there
    bool help = false;
    QString out;
    QString channel = QStringLiteral("Ai1");
    bool typeset = false;
    bool keepImages = false;
    bool stripTags = false;
    int parallel = 0; // files in flight; 0: the batch_parallel setting
    Earlier earlier = Earlier::Refuse;
    QStringList inputs;
};

// Whether the command line asks for a batch run; without --batch the program starts
// its window and the command line is Qt's alone.
bool isBatchCommandLine(int argc, char **argv);

// `arguments` without the program's name. Nothing, with the reason, on bad usage.
std::optional<BatchCommand> parseBatchCommand(const QStringList &arguments, QString *error);
QString batchHelpText();

// The sources the inputs name, in order: a file as it is, a folder's ".txt" and ".docx" files
// (not its subfolders) by name. Nothing, with the reason, when an input is missing.
std::optional<QStringList> collectBatchSources(const QStringList &inputs, QString *error);

// The terminal's progress line, e.g. "已完成 3/10  失败 1  12.0 篇/分  剩余 0:35".
QString batchProgressLine(int done, int total, int failed, qint64 elapsedMs);

// Runs the batch under a QCoreApplication it creates; returns the exit status.
int runBatchCommand(int argc, char **argv);
