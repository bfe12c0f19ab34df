#pragma once
// Files the user drops onto the pages: one text file read into a text input, or the
// sources of a batch run collected the way the file dialog would choose them.
#include <QString>
#include <QStringList>

enum class DroppedTextFailure {
    None,
    SeveralFiles,   // a text input takes one file at a time
    NotRegularFile, // a folder, a device, a pipe, or nothing at that path
    NotTextFile,    // a name that does not end in ".txt"
    TooLarge,       // more bytes than a batch source may have
    Unreadable,     // the file cannot be opened or read
    Undecodable     // the detector names no encoding, or ICU has no converter for it
};

struct DroppedText {
    DroppedTextFailure failure = DroppedTextFailure::None;
    QString text; // decoded exactly as a batch source is
};

// Reads the one file of a drop onto a text input; `paths` are local paths.
DroppedText readDroppedText(const QStringList &paths);

enum class DroppedBatchFailure {
    None,
    NoTextFiles,   // neither the files nor the folders held a ".txt" file
    SeveralFolders // the batch's sources must lie in one folder, as the dialog's do
};

struct DroppedBatch {
    DroppedBatchFailure failure = DroppedBatchFailure::None;
    QStringList files; // absolute, "/"-separated, in the drop's order, each once
    int skipped = 0;   // dropped entries that are neither a ".txt" file nor a folder
};

// A ".txt" file stands for itself, a folder for the ".txt" files directly inside it
// (by name, not recursively); anything else is skipped.
DroppedBatch collectDroppedBatch(const QStringList &paths);
