#include "utf8.h"

QString utf8ToQString(const char *data, qsizetype size) {
    // Every leading BOM would be eaten by fromUtf8, one at a time; keep them.
    static const char bom[] = "\xEF\xBB\xBF";
    qsizetype boms = 0;
    while (size - boms * 3 >= 3 && std::equal(bom, bom + 3, data + boms * 3))
        ++boms;
    QString result(static_cast<int>(boms), QChar(0xFEFF));
    result += QString::fromUtf8(data + boms * 3, static_cast<int>(size - boms * 3));
    return result;
}

QString utf8ToQString(const std::string &utf8) { return utf8ToQString(utf8.data(), qsizetype(utf8.size())); }

QString utf8ToQString(const QByteArray &utf8) { return utf8ToQString(utf8.constData(), utf8.size()); }

std::string qstringToUtf8(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

qsizetype codePointCount(const QString &text) {
    qsizetype count = 0;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}
