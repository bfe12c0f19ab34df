#pragma once
// Text files the program writes: UTF-8 without a byte-order mark, line feeds as the
// platform's line end, and the old file replaced only once the new one is complete.
#include <QString>

class QSaveFile;

// Returns false, with the reason in *error when given, when the file cannot be written whole.
bool saveTextFile(const QString &path, const QString &text, QString *error = nullptr);

// Commits a QSaveFile only when every byte reached the disk. Qt 5.15's commit() reports
// success when the last buffered write fails (a full disk) and puts an empty file in
// place of the old one; flushing first surfaces that failure.
bool commitWhole(QSaveFile &file);
