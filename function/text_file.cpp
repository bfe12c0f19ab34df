#include "text_file.h"

#include "utf8.h"

#include <QIODevice>
#include <QSaveFile>

bool saveTextFile(const QString &path, const QString &text, QString *error) {
    QSaveFile file(path);
    const auto fail = [&] {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return fail();
    const std::string bytes = qstringToUtf8(text);
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        return fail();
    if (!commitWhole(file))
        return fail();
    return true;
}

bool commitWhole(QSaveFile &file) {
    return file.flush() && file.commit();
}
