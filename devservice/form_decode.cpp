#include "form_decode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

namespace {

// Value of a hex digit, or -1.
struct HexTable {
    signed char value[256];
    constexpr HexTable() : value() {
        for (int c = 0; c < 256; ++c)
            value[c] = c >= '0' && c <= '9'   ? c - '0'
                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
    }
};

constexpr HexTable kHex;

// A 5000-character article arrives as some 45 KB of "%XX", so the escape is the common case
// and gets the first branch; the table is a constant, not a guarded function-local static.
std::string unescape(const char *p, const char *end) {
    std::string out(static_cast<std::size_t>(end - p), '\0');
    char *o = out.data();
    while (p != end) {
        const char c = *p;
        if (c == '%') {
            if (end - p < 3)
                throw FormError("truncated %-escape");
            const int high = kHex.value[static_cast<unsigned char>(p[1])];
            const int low = kHex.value[static_cast<unsigned char>(p[2])];
            if ((high | low) < 0)
                throw FormError("bad %-escape");
            *o++ = static_cast<char>(high * 16 + low);
            p += 3;
        } else {
            *o++ = c == '+' ? ' ' : c;
            ++p;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    if (!isValidUtf8(out))
        throw FormError("field is not UTF-8");
    return out;
}

} // namespace

bool isValidUtf8(const char *data, std::size_t size) {
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    while (p != end) {
        // Skip ASCII eight bytes at a time (titles, options and markup are mostly ASCII).
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull)
                break;
            p += 8;
        }
        if (p == end)
            break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const std::size_t len = utf8SequenceLength(p, end);
        if (!len)
            return false;
        p += len;
    }
    return true;
}

std::size_t utf8Length(const std::string &text) {
    std::size_t count = 0;
    for (const unsigned char c : text)
        if ((c & 0xC0) != 0x80)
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
