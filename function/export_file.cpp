#include "export_file.h"

#include "text_file.h"

#include <QStringList>

namespace {
bool isWindowsDeviceName(const QString &fileName) {
    // Windows reserves these names before the first dot, ignoring case and
    // trailing spaces: "con.txt.txt" still opens the console.
    const QString base = fileName.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList fixed{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                   QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                   QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (fixed.contains(base))
        return true;
    if (base.size() == 4 &&
        (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))) {
        const QChar digit = base.at(3);
        return (digit >= QLatin1Char('1') && digit <= QLatin1Char('9')) || digit == QChar(0x00B9) ||
               digit == QChar(0x00B2) || digit == QChar(0x00B3);
    }
    return false;
}
} // namespace

QString exportFilePath(const QString &folder, const QString &name) {
    // The folder dialog gives "/" or "C:/" for a root: no second separator, which
    // on Windows would turn the path into a network share.
    const QString separator = folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/");
    return folder + separator + name + QStringLiteral(".txt");
}

bool isAcceptableExportName(const QString &name) {
    if (name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            return false;
        if (QStringLiteral("<>:\"/\\|?*").contains(c))
            return false;
    }
    return !isWindowsDeviceName(name + QStringLiteral(".txt"));
}

ExportStatus exportText(const QString &folder, const QString &name, const QString &text) {
    if (!isAcceptableExportName(name))
        return ExportStatus::BadName;
    return saveTextFile(exportFilePath(folder, name), text) ? ExportStatus::Written
                                                            : ExportStatus::WriteFailed;
}
