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

// Writes every byte of `data` into `file`, or fails with the system's reason. Qt takes a
// short write (the disk filled up part-way) for a smaller success and gives no reason
// ("Unknown error"); writing the rest again makes the system say why (a full disk).
bool writeWhole(QSaveFile &file, const char *data, qint64 size);

// Commits a QSaveFile only when every byte reached the disk. Qt 5.15's commit() reports
// success when the last buffered write fails (a full disk) and puts an empty file in
// place of the old one; flushing first surfaces that failure.
bool commitWhole(QSaveFile &file);
