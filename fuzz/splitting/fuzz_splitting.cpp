// The two splitters on any text (the bytes read as raw UTF-16 units, so lone and
// broken surrogates occur): the pieces, joined with what was cut out, give back the
// text, and each piece is what the rules say it is.
#include "function/splitting.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool isSeparator(QChar c) {
    return QStringLiteral(",，?？!！；;。").contains(c);
}

// Code points, a lone surrogate counting as one.
int codePoints(const QString &text) {
    int n = 0;
    for (int i = 0; i < text.size(); ++i, ++n)
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
    return n;
}

void checkPunctuation(const QString &text) {
    const QStringList pieces = splitAtPunctuation(text);
    // Walk the text: each piece, then the separator that ended it.
    int at = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const QString &piece = pieces.at(i);
        if (text.mid(at, piece.size()) != piece)
            std::abort();
        for (const QChar c : piece)
            if (isSeparator(c))
                std::abort();
        at += piece.size();
        const bool last = i + 1 == pieces.size();
        if (last != (at == text.size()))
            std::abort();
        if (!last) {
            if (!isSeparator(text.at(at)))
                std::abort();
            ++at;
        }
    }
}

void checkWidth(const QString &text, int width) {
    const QStringList pieces = splitByWidth(text, width);
    if (pieces.isEmpty() || pieces.join(QString()) != text)
        std::abort();
    for (int i = 0; i + 1 < pieces.size(); ++i) {
        if (codePoints(pieces.at(i)) != width)
            std::abort();
        // A pair is never cut in two.
        if (pieces.at(i).back().isHighSurrogate() && pieces.at(i + 1).front().isLowSurrogate())
            std::abort();
    }
    if (codePoints(pieces.back()) >= width)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 1)
        return 0;
    // The first byte picks the width, with small widths (where the cuts are dense) most often.
    const int width = data[0] % 16 == 0 ? 1 + data[0] : 1 + data[0] % 16;
    QString text((int(size) - 1) / 2, Qt::Uninitialized);
    std::memcpy(text.data(), data + 1, size_t(text.size()) * 2);
    checkPunctuation(text);
    checkWidth(text, width);
    try {
        splitByWidth(text, 0);
        std::abort();
    } catch (const std::invalid_argument &) {
    }
    return 0;
}
