#include "splitting.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {
bool isSeparator(QChar c) {
    switch (c.unicode()) {
    case u',':
    case u'，':
    case u'?':
    case u'？':
    case u'!':
    case u'！':
    case u'；':
    case u';':
    case u'。':
        return true;
    default:
        return false;
    }
}

// mantissa * 2^-shift rounded to the nearest integer, an exact half to the even one.
std::uint64_t roundHalfEven(std::uint64_t mantissa, int shift) {
    if (shift > 63) // less than 1/16: nowhere near one half
        return 0.0;
    const std::uint64_t whole = mantissa >> shift;
    const std::uint64_t rest = mantissa & ((std::uint64_t(1) << shift) - 1);
    const std::uint64_t half = std::uint64_t(1) << (shift - 1);
    const bool up = rest > half || (rest == half && (whole & 1));
    return whole + (up ? 1 : 0);
}
} // namespace

QStringList splitAtPunctuation(const QString &text) {
    QStringList pieces;
    qsizetype start = 0;
    // Every separator lies in the Basic Multilingual Plane, so no surrogate can match.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isSeparator(text.at(i))) {
            pieces.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    pieces.append(text.mid(start));
    return pieces;
}

QStringList splitByWidth(const QString &text, int width) {
    if (width < 1)
        throw std::invalid_argument("piece width must be at least 1, got " + std::to_string(width));
    QStringList pieces;
    qsizetype start = 0;
    int counted = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        i += pair ? 2 : 1;
        if (++counted == width) {
            pieces.append(text.mid(start, i - start));
            start = i;
            counted = 0;
        }
    }
    pieces.append(text.mid(start));
    return pieces;
}

double runningScore(double sum, int pieces) {
    if (pieces < 1)
        throw std::invalid_argument("a score needs at least one piece, got " + std::to_string(pieces));
    const double quotient = sum / pieces;
    // From 2^52 on every double is a whole number.
    if (!std::isfinite(quotient) || quotient == 0.0 || std::fabs(quotient) >= 4503599627370496.0)
        return quotient;
    // Scaling by 100 in floating point would round first and could make or break a
    // tie, so the scaled value is kept exact: 53 mantissa bits times 100 fit in 64.
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(quotient), &exponent);
    const auto mantissa = std::uint64_t(std::ldexp(fraction, 53));
    const std::uint64_t hundredths = roundHalfEven(mantissa * 100, 53 - exponent);
    return std::copysign(double(hundredths) / 100.0, quotient);
}

QString scoreText(double score) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, score, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    if (std::isfinite(score) && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}
