#include "form_decode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

namespace {

constexpr unsigned kBad = 0x100;
constexpr int hexDigit(int c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
}

// The byte for every pair of characters after a "%" (first | second << 8), or kBad when
// either is not a hex digit: one lookup per escape. Only the few hundred entries of hex pairs
// are ever touched.
struct PairTable {
    unsigned short value[1 << 16];
    constexpr PairTable() : value() {
        for (int first = 0; first < 256; ++first)
            for (int second = 0; second < 256; ++second) {
                const int high = hexDigit(first), low = hexDigit(second);
                value[first | second << 8] =
                    static_cast<unsigned short>(high < 0 || low < 0 ? kBad : high << 4 | low);
            }
    }
};
constexpr PairTable kPairs;

unsigned pairValue(const unsigned char *p) {
    return kPairs.value[p[0] | p[1] << 8];
}

// A 5000-character article arrives as some 45 KB of "%XX", so the escape is the common case
// and gets the first branch; the tables are constants, not guarded function-local statics.
std::string unescape(const char *p, const char *end) {
    std::string out(static_cast<std::size_t>(end - p), '\0');
    char *o = out.data();
    // "%" at bytes 0, 3 and 6 of a little-endian word.
    constexpr std::uint64_t kPercentMask = 0xFF0000FF0000FFull, kPercents = 0x25000025000025ull;
    while (p != end) {
        // Chinese text is three escapes per character: decode them together, with one check.
        if (end - p >= 9) {
            const auto *u = reinterpret_cast<const unsigned char *>(p);
            if ((utf8_scan::loadLittleEndian64(u) & kPercentMask) == kPercents) {
                const unsigned b0 = pairValue(u + 1), b1 = pairValue(u + 4), b2 = pairValue(u + 7);
                if (!((b0 | b1 | b2) & kBad)) {
                    o[0] = static_cast<char>(b0);
                    o[1] = static_cast<char>(b1);
                    o[2] = static_cast<char>(b2);
                    o += 3;
                    p += 9;
                    continue;
                }
            }
        }
        const char c = *p;
        if (c == '%') {
            if (end - p < 3)
                throw FormError("truncated %-escape");
            const unsigned byte = pairValue(reinterpret_cast<const unsigned char *>(p) + 1);
            if (byte & kBad)
                throw FormError("bad %-escape");
            *o++ = static_cast<char>(byte);
            p += 3;
        } else {
            *o++ = c == '+' ? ' ' : c;
            ++p;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    if (!utf8_scan::isWellFormed(out.data(), out.size()))
        throw FormError("field is not UTF-8");
    return out;
}

} // namespace

std::size_t utf8Length(const std::string &text) {
    // Counts the bytes that are not continuation bytes (10xxxxxx), eight at a time.
    const char *p = text.data();
    const char *end = p + text.size();
    std::size_t count = 0;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        const std::uint64_t continuation = word & ~(word << 1) & 0x8080808080808080ull;
        // One bit per continuation byte, at the bottom of its byte; the multiply sums the bytes.
        count += 8 - static_cast<std::size_t>(((continuation >> 7) * 0x0101010101010101ull) >> 56);
    }
    for (; p != end; ++p)
        if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80)
            ++count;
    return count;
}

FormList decodeFormBody(const std::string &body) {
    FormList fields;
    if (body.empty())
        return fields;
    std::set<std::string> names;
    std::size_t start = 0;
    while (start <= body.size()) {
        std::size_t end = body.find('&', start);
        if (end == std::string::npos)
            end = body.size();
        const char *first = body.data() + start, *last = body.data() + end;
        const char *eq = std::find(first, last, '=');
        if (eq == last)
            throw FormError("field without \"=\"");
        std::string name = unescape(first, eq);
        if (name.empty())
            throw FormError("field without a name");
        if (!names.insert(name).second)
            throw FormError("repeated field " + name);
        fields.emplace_back(std::move(name), unescape(eq + 1, last));
        start = end + 1;
    }
    return fields;
}
