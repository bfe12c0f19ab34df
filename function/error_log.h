#pragma once
// The failure log info/error.log (relative to the working directory). It has no
// levels; it holds start-up records, handler records and worker records.
#include <QDateTime>
#include <QString>

QString errorLogPath();

// "text\n\n"
QString startupRecord(const QString &failureText);
// "text\n"
QString workerRecord(const QString &failureText);
// "text    Thu Dec  5 14:03:09 2026\n\n" in local time, English names.
QString handlerRecord(const QString &failureText, const QDateTime &localTime);

// Appends one whole record (opened, written, closed) under a process-wide lock so
// that records from several threads never interleave. The folder info/ is not
// created: when the file cannot be written the record is lost, silently.
// Line feeds become the platform's line end.
void appendErrorLog(const QString &record);
