#include "json_text.h"

namespace {

// Length of the well-formed UTF-8 sequence that starts at p (lead byte >= 0x80), or 0.
std::size_t sequenceLength(const unsigned char *p, const unsigned char *end) {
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

// Escapes and checks UTF-8 in one pass, copying runs of ordinary bytes at once.
void appendString(const std::string &text, std::string &out) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    const auto *run = p;
    auto flush = [&](const unsigned char *upTo) {
        out.append(reinterpret_cast<const char *>(run), upTo - run);
    };
    while (p != end) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            const std::size_t len = sequenceLength(p, end);
            if (len) {
                p += len;
                continue;
            }
            flush(p);
            out += "\xEF\xBF\xBD"; // U+FFFD for a byte that starts no valid sequence
            run = ++p;
            continue;
        }
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++p;
            continue;
        }
        flush(p);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        run = ++p;
    }
    flush(end);
    out += '"';
}

void append(const nlohmann::ordered_json &value, std::string &out) {
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            appendString(it.key(), out);
            out += ':';
            append(it.value(), out);
        }
        out += '}';
        break;
    }
    case nlohmann::ordered_json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto &item : value) {
            if (!first)
                out += ',';
            first = false;
            append(item, out);
        }
        out += ']';
        break;
    }
    case nlohmann::ordered_json::value_t::string:
        appendString(value.get_ref<const std::string &>(), out);
        break;
    default: // numbers, booleans, null
        out += value.dump();
    }
}

} // namespace

std::string replyJsonText(const nlohmann::ordered_json &value) {
    std::string out;
    append(value, out);
    return out;
}
