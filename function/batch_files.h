#pragma once
// The files of a batch run: the chosen sources it reads, and the result files and
// failure copies it writes into the output folder. Used from the worker and from
// the GUI thread alike.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The name of the failure folder inside the output folder.
inline const QString kFailureFolderName = QStringLiteral("转换失败文件");

// A file's title: the text after the last "/" (the whole path when it has none).
QString fileTitle(const QString &path);
// folder + "/" + name, without doubling the separator of a root folder ("/", "C:/").
QString joinPath(const QString &folder, const QString &name);
QString failureFolderPath(const QString &outputFolder);
// The first of `files` that lies in `folder`, as the file system sees it; empty when none.
QString firstFileInFolder(const QStringList &files, const QString &folder);

// Creates the failure folder, one level deep, unless it is there. True when it is
// there afterwards, also when another thread created it at the same moment.
bool ensureFailureFolder(const QString &outputFolder);

// Writes the decoded source text to the failure folder under `title`; false, with
// the reason in *error, when the folder or the file cannot be written.
bool writeFailureCopy(const QString &outputFolder, const QString &title, const QString &text, QString *error);

// No article the service takes (5000 characters) needs more bytes than this in any
// encoding the detector names, so a larger file is refused unread.
constexpr qint64 kMaxSourceFileBytes = 1024 * 1024;

enum class SourceRead { Read, Unreadable, TooLarge };
// Reads the whole file, unless it holds more than maxBytes.
SourceRead readSourceFile(const QString &path, QByteArray *bytes, qint64 maxBytes = kMaxSourceFileBytes);

// Whether names that differ in letter case name the same file where the program runs.
Qt::CaseSensitivity fileNameCaseSensitivity();

// The sources without a file named twice (directly and through a linked folder, say):
// each file once, as first named, in order.
QStringList withoutSameFiles(const QStringList &sources);

// What a file written by a run was: the manifest vouches for it only while the file
// on disk still has this size and digest.
struct FileIdentity {
    qint64 size = -1;  // -1: nothing is known
    QByteArray sha256; // hex
    bool known() const { return size >= 0 && !sha256.isEmpty(); }
    bool operator==(const FileIdentity &other) const { return size == other.size && sha256 == other.sha256; }
};
// The identity of the file at `path` as it is now; unknown when it cannot be read.
FileIdentity identityOf(const QString &path);
// Whether the file at `path` is still the one `identity` describes (never for an unknown one).
bool stillTheSame(const QString &path, const FileIdentity &identity);
