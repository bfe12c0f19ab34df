#pragma once
// Files the user drops onto the pages: one text file read into a text input, or the
// sources of a batch run collected the way the file dialog would choose them.
#include <QString>
#include <QStringList>

enum class DroppedTextFailure {
    None,
    SeveralFiles,   // a text input takes one file at a time
    NotRegularFile, // a folder, a device, a pipe, or nothing at that path
    NotTextFile,    // a name that ends in neither ".txt" nor ".docx"
    TooLarge,       // more bytes than a batch source of its kind may have
    Unreadable,     // the file cannot be opened or read
    Undecodable,    // the detector names no encoding, or ICU has no converter for it
    DocumentRefused // a ".docx" that gives no text
};

struct DroppedText {
    DroppedTextFailure failure = DroppedTextFailure::None;
    QString text;        // read exactly as a batch source is
    QString refusal;     // DocumentRefused: why, in the batch log's words
    qint64 maxBytes = 0; // the size limit for a file of its kind
};

// Reads the one file of a drop onto a text input; `paths` are local paths.
DroppedText readDroppedText(const QStringList &paths);

enum class DroppedBatchFailure {
    None,
    NoTextFiles,   // neither the files nor the folders held a ".txt" or ".docx" file
    SeveralFolders // the batch's sources must lie in one folder, as the dialog's do
};

struct DroppedBatch {
    DroppedBatchFailure failure = DroppedBatchFailure::None;
    QStringList files; // absolute, "/"-separated, in the drop's order, each once
    int skipped = 0;   // dropped entries that are neither an article file nor a folder
};

// A ".txt" or ".docx" file stands for itself, a folder for those directly inside it
// (by name, not recursively); anything else is skipped.
DroppedBatch collectDroppedBatch(const QStringList &paths);
