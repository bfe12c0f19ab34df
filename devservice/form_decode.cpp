#include "form_decode.h"

#include <algorithm>
#include <set>

namespace {

// Value of a hex digit, or -1.
struct HexTable {
    signed char value[256];
    HexTable() {
        for (int c = 0; c < 256; ++c)
            value[c] = c >= '0' && c <= '9'   ? c - '0'
                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1;
    }
};

int hexValue(char c) {
    static const HexTable table;
    return table.value[static_cast<unsigned char>(c)];
}

std::string unescape(const char *p, const char *end) {
    std::string out(static_cast<std::size_t>(end - p), '\0');
    char *o = out.data();
    for (; p != end; ++p) {
        const char c = *p;
        if (c == '+') {
            *o++ = ' ';
        } else if (c == '%') {
            if (end - p < 3)
                throw FormError("truncated %-escape");
            const int high = hexValue(p[1]);
            const int low = hexValue(p[2]);
            if (high < 0 || low < 0)
                throw FormError("bad %-escape");
            *o++ = static_cast<char>(high * 16 + low);
            p += 2;
        } else {
            *o++ = c;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    if (!isValidUtf8(out))
        throw FormError("field is not UTF-8");
    return out;
}

} // namespace

std::size_t utf8SequenceLength(const unsigned char *p, const unsigned char *end) {
    const unsigned char c = *p;
    std::size_t len;
    unsigned int cp;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < len)
        return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool isValidUtf8(const std::string &text) {
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p != end) {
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
