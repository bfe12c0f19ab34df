#include "text_file.h"

#include "utf8.h"

#include <QIODevice>
#include <QSaveFile>

namespace {
// Qt takes a short write (the disk filled up part-way) for a smaller success and gives no
// reason ("Unknown error"); writing the rest again makes the system say why (a full disk).
bool writeWhole(QSaveFile &file, const char *data, qint64 size) {
    qint64 written = 0;
    while (written < size) {
        const qint64 n = file.write(data + written, size - written);
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

bool save(const QString &path, const char *data, qint64 size, QIODevice::OpenMode mode, QString *error) {
    QSaveFile file(path);
    const auto fail = [&] {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    };
    if (!file.open(mode))
        return fail();
    if (!writeWhole(file, data, size) || !commitWhole(file))
        return fail();
    return true;
}
} // namespace

bool saveTextFile(const QString &path, const QString &text, QString *error) {
    const std::string bytes = qstringToUtf8(text);
    return save(path, bytes.data(), qint64(bytes.size()), QIODevice::WriteOnly | QIODevice::Text, error);
}

bool saveBinaryFile(const QString &path, const QByteArray &bytes, QString *error) {
    return save(path, bytes.constData(), bytes.size(), QIODevice::WriteOnly, error);
}

bool commitWhole(QSaveFile &file) {
    // A short write leaves the rest in Qt's buffer, again without a reason: the second
    // attempt either writes it or fails with the system's.
    if (!file.flush() && !file.flush())
        return false;
    return file.commit();
}
