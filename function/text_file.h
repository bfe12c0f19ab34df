#pragma once
// Files the program writes whole: the old file stays until the new one is complete.
// Text files are UTF-8 without a byte-order mark, with line feeds as the platform's
// line end.
#include <QByteArray>
#include <QString>

class QSaveFile;

// Each returns false, with the reason in *error when given, when the file cannot be
// written whole; the old file is then left as it was.
bool saveTextFile(const QString &path, const QString &text, QString *error = nullptr);
bool saveBinaryFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Commits a QSaveFile only when every byte reached the disk. Qt 5.15's commit() reports
// success when the last buffered write fails (a full disk) and puts an empty file in
// place of the old one; flushing first surfaces that failure.
bool commitWhole(QSaveFile &file);
