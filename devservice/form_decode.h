#pragma once
// Strict reading of application/x-www-form-urlencoded bodies: a bad %-escape,
// invalid UTF-8 or a repeated field is refused rather than guessed at.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class FormError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using FormList = std::vector<std::pair<std::string, std::string>>;

FormList decodeFormBody(const std::string &body);

// Length of the well-formed UTF-8 sequence that starts at p (lead byte >= 0x80), or 0.
// Inline because the decoder and the reply writer call it for every Chinese character;
// the second-byte ranges per lead byte rule out overlongs, surrogates and anything above U+10FFFF.
inline std::size_t utf8SequenceLength(const unsigned char *p, const unsigned char *end) {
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
// End of the run of well-formed three-byte sequences (most of CJK) that starts at p: one
// masked compare per character; leads E0 and ED, whose second byte is restricted, end the run
// and are left to utf8SequenceLength.
inline const unsigned char *skipThreeByteRun(const unsigned char *p, const unsigned char *end) {
    while (end - p >= 3) {
        const std::uint32_t shape = p[0] | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16);
        if ((shape & 0xC0C0F0u) != 0x8080E0u || p[0] == 0xE0 || p[0] == 0xED)
            break;
        p += 3;
    }
    return p;
}
// Whether text is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(const char *data, std::size_t size);
inline bool isValidUtf8(const std::string &text) {
    return isValidUtf8(text.data(), text.size());
}
// Code points in valid UTF-8 text.
std::size_t utf8Length(const std::string &text);
