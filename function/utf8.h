#pragma once
// Conversions between UTF-8 and QString that keep a leading U+FEFF:
// Qt 5's fromUtf8/fromStdString silently drop it.
#include <QByteArray>
#include <QString>
#include <string>

QString utf8ToQString(const char *data, qsizetype size);
QString utf8ToQString(const std::string &utf8);
QString utf8ToQString(const QByteArray &utf8);
std::string qstringToUtf8(const QString &text);
// UTF-8, except that a lone surrogate, which UTF-8 cannot hold (qstringToUtf8 gives "?"),
// keeps its code point as three bytes, as WTF-8 does. Only for texts bound for the
// mapping literal writer, which escapes it; nlohmann's dump refuses such bytes.
std::string qstringToWtf8(const QString &text);
// Appends one code point in UTF-8's encoding (a surrogate too, as WTF-8 writes it).
inline void appendUtf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}
// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short. Exactly then Qt decodes them
// without a replacement character.
bool isWellFormedUtf8(const char *data, qsizetype size);
// Number of Unicode code points (a surrogate pair counts once).
qsizetype codePointCount(const QString &text);
