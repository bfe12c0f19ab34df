#pragma once
// Text files the program writes: UTF-8 without a byte-order mark, line feeds as the
// platform's line end, and the old file replaced only once the new one is complete.
#include <QString>

// Returns false, with the reason in *error when given, when the file cannot be written whole.
bool saveTextFile(const QString &path, const QString &text, QString *error = nullptr);
