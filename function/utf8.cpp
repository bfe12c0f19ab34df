#include "utf8.h"

#include "utf8_scan.h"

// Qt's decoder drops one BOM at the very start of its input and nowhere else; every
// well-formed sequence it decodes as below. Broken input, from the first sequence that is not
// well-formed, is left to Qt: its handling of it (how many U+FFFD for which bytes) stays Qt's
// own, and that rest never starts with a BOM.
QString utf8ToQString(const char *data, qsizetype size) {
    QString result(static_cast<int>(size), Qt::Uninitialized); // never more units than bytes
    auto *const first = reinterpret_cast<char16_t *>(result.data());
    char16_t *o = first;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *const end = p + size;
    while (p != end) {
        const unsigned c = *p;
        if (c < 0x80) {
            *o++ = char16_t(c);
            ++p;
            continue;
        }
        switch (utf8_scan::sequenceLength(p, end)) {
        case 2:
            *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            continue;
        case 3:
            *o++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
            continue;
        case 4: {
            const char32_t cp = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                                (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            *o++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            p += 4;
            continue;
        }
        default:
            break;
        }
        const QString rest = QString::fromUtf8(reinterpret_cast<const char *>(p), static_cast<int>(end - p));
        result.truncate(static_cast<int>(o - first));
        result += rest;
        return result;
    }
    result.truncate(static_cast<int>(o - first));
    return result;
}

bool isWellFormedUtf8(const char *data, qsizetype size) {
    return utf8_scan::isWellFormed(data, static_cast<std::size_t>(size));
}

QString utf8ToQString(const std::string &utf8) {
    return utf8ToQString(utf8.data(), qsizetype(utf8.size()));
}

QString utf8ToQString(const QByteArray &utf8) {
    return utf8ToQString(utf8.constData(), utf8.size());
}

std::string qstringToUtf8(const QString &text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

std::string qstringToWtf8(const QString &text) {
    std::string out;
    out.reserve(size_t(text.size()) * 3);
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        char32_t cp = text.at(i).unicode();
        if (QChar::isHighSurrogate(cp) && i + 1 < n && text.at(i + 1).isLowSurrogate())
            cp = QChar::surrogateToUcs4(char16_t(cp), text.at(++i).unicode());
        appendUtf8(out, cp);
    }
    return out;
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
