#include "utf8.h"

#include "utf8_scan.h"

namespace {

// Qt's decoder drops one BOM at the very start of its input and nowhere else; every other
// sequence it accepts decodes as below. The fast loop takes only sequences that are valid
// beyond doubt (no overlong forms, no surrogates, nothing past U+10FFFF) and hands the rest of
// the input, from the first sequence it does not take, to Qt: its handling of broken input
// (how many U+FFFD for which bytes) stays Qt's own, and that rest never starts with a BOM.
bool continuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

} // namespace

QString utf8ToQString(const char *data, qsizetype size) {
    QString result(static_cast<int>(size), Qt::Uninitialized); // never more units than bytes
    auto *o = reinterpret_cast<char16_t *>(result.data());
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *const end = p + size;
    while (p != end) {
        const unsigned c = *p;
        if (c < 0x80) {
            *o++ = char16_t(c);
            ++p;
            continue;
        }
        const qsizetype left = end - p;
        // Three bytes: all of CJK and its punctuation. E0 (overlong forms) and ED (surrogates)
        // go to Qt.
        if (c >= 0xE1 && c <= 0xEF && c != 0xED && left >= 3 && continuation(p[1]) && continuation(p[2])) {
            *o++ = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF && left >= 2 && continuation(p[1])) {
            *o++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            continue;
        }
        // Four bytes: emoji and the other planes.
        if (c >= 0xF0 && c <= 0xF4 && left >= 4 && continuation(p[1]) && continuation(p[2]) &&
            continuation(p[3]) && !(c == 0xF0 && p[1] < 0x90) && !(c == 0xF4 && p[1] >= 0x90)) {
            const char32_t cp = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                                (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            *o++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            p += 4;
            continue;
        }
        const QString rest = QString::fromUtf8(reinterpret_cast<const char *>(p), static_cast<int>(left));
        const int done = static_cast<int>(o - reinterpret_cast<char16_t *>(result.data()));
        result.truncate(done);
        result += rest;
        return result;
    }
    result.truncate(static_cast<int>(o - reinterpret_cast<char16_t *>(result.data())));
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
