#pragma once
// Writing a result to a chosen folder under a typed name, the way export does:
// folder + "/" + name + ".txt", UTF-8 without a byte-order mark, line feeds as
// the platform's line end, replacing an existing file only once the new one is
// complete.
#include <QString>

enum class ExportStatus {
    Written,
    BadName,    // the name would leave the folder or cannot be held on Windows
    WriteFailed // the folder is unwritable, the disk is full, the file system refused
};

// The file that export writes for this folder and name ("" gives ".txt").
QString exportFilePath(const QString &folder, const QString &name);

// False for a name that would reach outside the folder ("/", "\", "..") or that
// Windows cannot hold as name + ".txt": one of <>:"|?*, a control character, or a
// device name (CON, NUL, COM1, ... also before an extension, as in "con.txt").
// A dot or space at the end of the name is fine: ".txt" follows it. Applied on
// every platform so that a name behaves the same wherever the program runs.
bool isAcceptableExportName(const QString &name);

ExportStatus exportText(const QString &folder, const QString &name, const QString &text);
