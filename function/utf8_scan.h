#pragma once
// Byte-level UTF-8 checks shared by the client and the stand-in service; no Qt.
// Well-formed means: no overlong forms, no surrogates, nothing above U+10FFFF,
// no sequence cut short.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace utf8_scan {

inline std::uint64_t loadLittleEndian64(const unsigned char *p) {
    std::uint64_t word;
    std::memcpy(&word, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}

// Length of the well-formed sequence that starts at p (lead byte >= 0x80), or 0.
// The second-byte ranges per lead byte rule out overlongs, surrogates and anything above U+10FFFF.
inline std::size_t sequenceLength(const unsigned char *p, const unsigned char *end) {
    const unsigned char c = *p;
    const std::size_t left = static_cast<std::size_t>(end - p);
    auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !cont(p[2]))
            return 0;
        const unsigned char b = p[1];
        if (c == 0xE0)
            return b >= 0xA0 && b <= 0xBF ? 3 : 0;
        if (c == 0xED)
            return b >= 0x80 && b <= 0x9F ? 3 : 0;
        return cont(b) ? 3 : 0;
    }
    if (c >= 0xC2 && c <= 0xDF)
        return left >= 2 && cont(p[1]) ? 2 : 0;
    if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !cont(p[2]) || !cont(p[3]))
            return 0;
        const unsigned char b = p[1];
        const unsigned char low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
        return b >= low && b <= high ? 4 : 0;
    }
    return 0;
}

// End of the run of well-formed three-byte sequences (most of CJK and its punctuation) that
// starts at p. Two characters are checked per eight-byte load; the leads E0 and ED, whose
// second byte is restricted, end the run and are left to sequenceLength.
inline const unsigned char *skipThreeByteRun(const unsigned char *p, const unsigned char *end) {
    // 1110xxxx 10xxxxxx 10xxxxxx twice, in the low six bytes of the little-endian word.
    constexpr std::uint64_t kMask = 0xC0C0F0C0C0F0ull, kShape = 0x8080E08080E0ull;
    // Bit n set for the low nibbles of the leads E0 and ED.
    constexpr std::uint32_t kRestricted = (1u << 0x0) | (1u << 0xD);
    while (end - p >= 8) {
        const std::uint64_t word = loadLittleEndian64(p);
        if ((word & kMask) != kShape)
            break;
        if (((1u << (word & 0x0F)) | (1u << ((word >> 24) & 0x0F))) & kRestricted)
            break;
        p += 6;
    }
    while (end - p >= 3) {
        const std::uint32_t shape = p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
        if ((shape & 0xC0C0F0u) != 0x8080E0u || ((1u << (p[0] & 0x0F)) & kRestricted))
            break;
        p += 3;
    }
    return p;
}

// The first byte of the first sequence that is not well-formed, or end.
inline const unsigned char *firstIllFormed(const unsigned char *p, const unsigned char *end) {
    while (p != end) {
        // ASCII eight bytes at a time (markup, options, Latin text).
        while (end - p >= 8 && !(loadLittleEndian64(p) & 0x8080808080808080ull))
            p += 8;
        if (p == end)
            break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const unsigned char *after = skipThreeByteRun(p, end);
        if (after != p) {
            p = after;
            continue;
        }
        const std::size_t length = sequenceLength(p, end);
        if (!length)
            return p;
        p += length;
    }
    return end;
}

inline bool isWellFormed(const char *data, std::size_t size) {
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    return firstIllFormed(p, p + size) == p + size;
}

} // namespace utf8_scan
