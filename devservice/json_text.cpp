#include "json_text.h"

#include "function/utf8_scan.h"

namespace {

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
            const unsigned char *after = utf8_scan::skipThreeByteRun(p, end);
            if (after != p) {
                p = after;
                continue;
            }
            const std::size_t len = utf8_scan::sequenceLength(p, end);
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
