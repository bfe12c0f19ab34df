#include "mapping_literal.h"

#include "utf8.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

using Json = nlohmann::ordered_json;

namespace {

bool categoryPrintable(UChar32 cp) {
    switch (u_charType(cp)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
        return false;
    default:
        return true;
    }
}

// One bit per BMP code point, filled once from ICU: an article is thousands of
// code points and a table lookup is several times cheaper than u_charType.
class BmpPrintable {
public:
    BmpPrintable() {
        for (UChar32 cp = 0; cp < 0x10000; ++cp)
            if (categoryPrintable(cp))
                m_bits[size_t(cp) >> 6] |= uint64_t(1) << (cp & 63);
    }
    bool operator()(char32_t cp) const { return (m_bits[cp >> 6] >> (cp & 63)) & 1; }

private:
    std::array<uint64_t, 1024> m_bits{};
};

bool isPrintable(char32_t cp) {
    static const BmpPrintable bmp;
    return cp < 0x10000 ? bmp(cp) : categoryPrintable(UChar32(cp));
}

// UTF-16 output written in place; grows only when an escape outruns the
// estimate made for each text.
class Output {
public:
    void ensure(qsizetype more) {
        if (m_pos + more > m_capacity)
            grow(more);
    }
    void put(char16_t c) { m_data[m_pos++] = c; }
    void put(const char *ascii) {
        while (*ascii)
            m_data[m_pos++] = char16_t(*ascii++);
    }
    void putHex(char32_t value, int digits) {
        static const char hex[] = "0123456789abcdef";
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
            m_data[m_pos++] = char16_t(hex[(value >> shift) & 0xF]);
    }
    QString take() {
        m_text.resize(int(m_pos));
        return std::move(m_text);
    }

private:
    void grow(qsizetype more) {
        m_capacity = std::max(m_capacity * 2, m_pos + more + 64);
        m_text.resize(int(m_capacity));
        m_data = reinterpret_cast<char16_t *>(m_text.data());
    }

    QString m_text;
    char16_t *m_data = nullptr;
    qsizetype m_pos = 0;
    qsizetype m_capacity = 0;
};

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at p (p < end); a surrogate encoded on its own (WTF-8,
// see qstringToWtf8) gives that surrogate, other invalid sequences give U+FFFD
// and consume one byte.
char32_t decodeUtf8(const unsigned char *&p, const unsigned char *end) {
    const unsigned char b = *p;
    auto cont = [&](ptrdiff_t k) { return p + k < end && (p[k] & 0xC0) == 0x80; };
    if (b >= 0xC2 && b <= 0xDF && cont(1)) {
        const char32_t cp = (char32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
        p += 2;
        return cp;
    }
    if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2)) {
        const char32_t cp = (char32_t(b & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
        if (cp >= 0x800) {
            p += 3;
            return cp;
        }
    } else if (b >= 0xF0 && b <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        const char32_t cp = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                            (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            p += 4;
            return cp;
        }
    }
    ++p;
    return kReplacement;
}

void writeText(Output &out, const std::string &text) {
    const char *begin = text.data();
    const size_t size = text.size();
    const bool hasSingle = std::memchr(begin, '\'', size) != nullptr;
    const bool hasDouble = std::memchr(begin, '"', size) != nullptr;
    const char16_t quote = hasSingle && !hasDouble ? u'"' : u'\'';

    // Printable text takes one unit per code point (two for a pair outside the
    // BMP, which also has four bytes); escapes grow the buffer on demand.
    // Counted in blocks with narrow counters, which vectorise well.
    qsizetype estimate = 0;
    for (size_t block = 0; block < size; block += 255) {
        const size_t blockEnd = std::min(size, block + 255);
        uint8_t count = 0;
        for (size_t k = block; k < blockEnd; ++k)
            count += (static_cast<unsigned char>(begin[k]) & 0xC0) != 0x80;
        estimate += count;
    }
    out.ensure(estimate + 16);

    out.put(quote);
    const auto *p = reinterpret_cast<const unsigned char *>(begin);
    const auto *end = p + size;
    while (p < end) {
        out.ensure(12);
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            if (b >= 0x20 && b < 0x7F) {
                if (b == '\\' || b == quote)
                    out.put(u'\\');
                out.put(char16_t(b));
            } else if (b == '\t') {
                out.put("\\t");
            } else if (b == '\n') {
                out.put("\\n");
            } else if (b == '\r') {
                out.put("\\r");
            } else {
                out.put("\\x");
                out.putHex(b, 2);
            }
            continue;
        }
        const char32_t cp = decodeUtf8(p, end);
        if (isPrintable(cp)) {
            if (cp < 0x10000) {
                out.put(char16_t(cp));
            } else {
                out.put(char16_t(0xD7C0 + (cp >> 10)));
                out.put(char16_t(0xDC00 | (cp & 0x3FF)));
            }
        } else if (cp <= 0xFF) {
            out.put("\\x");
            out.putHex(cp, 2);
        } else if (cp <= 0xFFFF) {
            out.put("\\u");
            out.putHex(cp, 4);
        } else {
            out.put("\\U");
            out.putHex(cp, 8);
        }
    }
    out.put(quote);
}

[[noreturn]] void notTextOrMap(const Json &value) {
    throw std::invalid_argument(std::string("mapping literal values must be texts or maps, not ") +
                                value.type_name());
}

} // namespace

QString writeMappingLiteral(const Json &map) {
    if (!map.is_object())
        notTextOrMap(map);
    struct Frame {
        Json::const_iterator it, end;
        bool first;
    };
    std::vector<Frame> stack;
    Output out;
    out.ensure(2);
    out.put(u'{');
    stack.push_back({map.cbegin(), map.cend(), true});
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.it == frame.end) {
            out.ensure(1);
            out.put(u'}');
            stack.pop_back();
            continue;
        }
        out.ensure(2);
        if (!frame.first)
            out.put(", ");
        frame.first = false;
        writeText(out, frame.it.key());
        out.ensure(3);
        out.put(": ");
        const Json &value = frame.it.value();
        ++frame.it;
        if (value.is_string()) {
            writeText(out, value.get_ref<const std::string &>());
        } else if (value.is_object()) {
            out.put(u'{');
            stack.push_back({value.cbegin(), value.cend(), true}); // frame is dangling from here
        } else {
            notTextOrMap(value);
        }
    }
    return out.take();
}

namespace {

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

int hexValue(char16_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A map being read, with an index of its keys once it is large enough that a
// linear search per entry would make a long literal quadratic.
struct Level {
    Json map = Json::object();
    std::string pendingKey; // the key a nested map being read will go under
    std::unordered_map<std::string, size_t> index;

    void insert(std::string key, Json value) {
        auto &entries = static_cast<Json::object_t::Container &>(map.get_ref<Json::object_t &>());
        constexpr size_t kLinear = 8;
        if (entries.size() <= kLinear) {
            for (auto &entry : entries)
                if (entry.first == key) {
                    entry.second = std::move(value);
                    return;
                }
            if (entries.size() == kLinear)
                for (size_t k = 0; k < entries.size(); ++k)
                    index.emplace(entries[k].first, k);
        } else if (auto found = index.find(key); found != index.end()) {
            entries[found->second].second = std::move(value);
            return;
        }
        if (entries.size() >= kLinear)
            index.emplace(key, entries.size());
        entries.emplace_back(std::move(key), std::move(value));
    }
};

// Reads UTF-16 units (a QString) or the bytes of well-formed UTF-8. Everything
// the grammar looks at is ASCII, and in UTF-8 an ASCII byte never occurs inside
// another character, so the two differ only in copying text, in the byte-order
// mark and in counting code points for an error's offset.
template <typename Unit> class Reader {
    static constexpr bool kUtf8 = std::is_same_v<Unit, unsigned char>;

public:
    Reader(const Unit *s, int n) : m_s(s), m_n(n) {}

    Json read() {
        skipSpace();
        if (atByteOrderMark())
            fail(m_i, "byte-order mark before the map");
        if (m_i >= m_n || m_s[m_i] != '{')
            fail(m_i, "expected '{'");
        ++m_i;
        std::vector<Level> stack(1);
        bool afterValue = false;
        for (;;) {
            skipSpace();
            if (m_i >= m_n)
                fail(m_n, "unterminated map");
            const char16_t c = m_s[m_i];
            if (c == '}') {
                ++m_i;
                Json done = std::move(stack.back().map);
                stack.pop_back();
                if (stack.empty()) {
                    skipSpace();
                    if (m_i < m_n)
                        fail(m_i, "unexpected text after the map");
                    return done;
                }
                Level &parent = stack.back();
                parent.insert(std::move(parent.pendingKey), std::move(done));
                afterValue = true;
                continue;
            }
            if (afterValue) {
                if (c != ',')
                    fail(m_i, "expected ',' or '}'");
                ++m_i;
                afterValue = false;
                continue;
            }
            if (c != '\'' && c != '"')
                fail(m_i, "expected a quoted key or '}'");
            std::string key = readText();
            skipSpace();
            if (m_i >= m_n)
                fail(m_n, "unterminated map");
            if (m_s[m_i] != ':')
                fail(m_i, "expected ':'");
            ++m_i;
            skipSpace();
            if (m_i >= m_n)
                fail(m_n, "unterminated map");
            const char16_t v = m_s[m_i];
            if (v == '\'' || v == '"') {
                std::string value = readText();
                stack.back().insert(std::move(key), Json(std::move(value)));
                afterValue = true;
            } else if (v == '{') {
                if (stack.size() >= size_t(kMappingLiteralMaxDepth))
                    fail(m_i, "nesting too deep");
                ++m_i;
                stack.back().pendingKey = std::move(key);
                stack.emplace_back();
            } else {
                fail(m_i, "expected a quoted text or a map");
            }
        }
    }

private:
    [[noreturn]] void fail(int at, const char *reason) const {
        int offset = 0;
        if constexpr (kUtf8) {
            for (int k = 0; k < at; ++k)
                if ((m_s[k] & 0xC0) != 0x80)
                    ++offset;
        } else {
            for (int k = 0; k < at; ++k, ++offset)
                if (isHighSurrogate(m_s[k]) && k + 1 < at && isLowSurrogate(m_s[k + 1]))
                    ++k;
        }
        throw MappingLiteralError(offset, reason);
    }

    bool atByteOrderMark() const {
        if constexpr (kUtf8)
            return m_n - m_i >= 3 && m_s[m_i] == 0xEF && m_s[m_i + 1] == 0xBB && m_s[m_i + 2] == 0xBF;
        else
            return m_i < m_n && m_s[m_i] == 0xFEFF;
    }

    void skipSpace() {
        while (m_i < m_n) {
            const char16_t c = m_s[m_i];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f')
                return;
            ++m_i;
        }
    }

    // At the opening quote; leaves m_i after the closing one.
    std::string readText() {
        const char16_t quote = m_s[m_i++];
        std::string out;
        for (;;) {
            appendRun(out, quote);
            if (m_i >= m_n)
                fail(m_n, "unterminated text");
            const char16_t c = m_s[m_i];
            if (c == quote) {
                ++m_i;
                return out;
            }
            if (c != '\\')
                fail(m_i, "line break in text");
            readEscape(out);
        }
    }

    // Copies text as UTF-8 up to the next quote, backslash, line break or the
    // end, in one pass. From UTF-16: room is made in chunks that grow, so a short key does
    // not reserve for the rest of the input. The position and the input live
    // in locals: the stores through char* could alias the members, which would
    // be reloaded after every byte written.
    void appendRun(std::string &out, char16_t quote) {
        if constexpr (kUtf8)
            appendUtf8Run(out, static_cast<unsigned char>(quote));
        else
            appendUtf16Run(out, quote);
    }

    void appendUtf16Run(std::string &out, char16_t quote) {
        const char16_t *const s = m_s;
        const int n = m_n;
        int i = m_i;
        int chunk = 32;
        while (i < n) {
            const int chunkEnd = std::min(n, i + chunk);
            chunk = std::min(chunk * 2, 4096);
            const size_t old = out.size();
            // Three bytes a unit, and one more for a pair straddling the chunk's end.
            out.resize(old + size_t(chunkEnd - i) * 3 + 1);
            char *const begin = &out[0];
            char *p = begin + old;
            while (i < chunkEnd) {
                char32_t c = s[i];
                if (c < 0x80) {
                    if (c == quote || c == '\\' || c == '\n' || c == '\r') {
                        out.resize(size_t(p - begin));
                        m_i = i;
                        return;
                    }
                    *p++ = char(c);
                } else if (c < 0x800) {
                    *p++ = char(0xC0 | (c >> 6));
                    *p++ = char(0x80 | (c & 0x3F));
                } else if (c < 0xD800 || c > 0xDFFF) {
                    *p++ = char(0xE0 | (c >> 12));
                    *p++ = char(0x80 | ((c >> 6) & 0x3F));
                    *p++ = char(0x80 | (c & 0x3F));
                } else {
                    if (!isHighSurrogate(char16_t(c)) || i + 1 >= n || !isLowSurrogate(s[i + 1]))
                        fail(i, "surrogate code point");
                    c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
                    ++i;
                    *p++ = char(0xF0 | (c >> 18));
                    *p++ = char(0x80 | ((c >> 12) & 0x3F));
                    *p++ = char(0x80 | ((c >> 6) & 0x3F));
                    *p++ = char(0x80 | (c & 0x3F));
                }
                ++i;
            }
            out.resize(size_t(p - begin));
        }
        m_i = i;
    }

    // The input is well-formed UTF-8, so a run is copied as it stands; eight
    // bytes at a time are tested for the four that end it.
    void appendUtf8Run(std::string &out, unsigned char quote) {
        const unsigned char *const s = m_s;
        const int n = m_n;
        int i = m_i;
        auto ends = [quote](unsigned char c) { return c == quote || c == '\\' || c == '\n' || c == '\r'; };
        constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        auto hasByte = [](std::uint64_t word, std::uint64_t pattern) {
            const std::uint64_t x = word ^ pattern;
            return ((x - ones) & ~x & highs) != 0;
        };
        while (n - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s + i, 8);
            if ((word & highs) == highs) { // eight bytes of non-ASCII characters: Chinese text
                i += 8;
                continue;
            }
            if (hasByte(word, ones * quote) || hasByte(word, ones * '\\') || hasByte(word, ones * '\n') ||
                hasByte(word, ones * '\r'))
                break;
            i += 8;
        }
        while (i < n && !ends(s[i]))
            ++i;
        out.append(reinterpret_cast<const char *>(s + m_i), size_t(i - m_i));
        m_i = i;
    }

    // At a backslash inside a text.
    void readEscape(std::string &out) {
        const int start = m_i;
        if (m_i + 1 >= m_n)
            fail(m_n, "unterminated text");
        const char16_t e = m_s[m_i + 1];
        m_i += 2;
        switch (e) {
        case '\\':
        case '\'':
        case '"':
            out += char(e);
            return;
        case 'n':
            out += '\n';
            return;
        case 'r':
            out += '\r';
            return;
        case 't':
            out += '\t';
            return;
        case 'a':
            out += '\a';
            return;
        case 'b':
            out += '\b';
            return;
        case 'f':
            out += '\f';
            return;
        case 'v':
            out += '\v';
            return;
        case '\n':
            return;
        case '\r':
            if (m_i < m_n && m_s[m_i] == '\n')
                ++m_i;
            return;
        case 'x':
            return readHex(out, start, 2, "truncated \\x escape");
        case 'u':
            return readHex(out, start, 4, "truncated \\u escape");
        case 'U':
            return readHex(out, start, 8, "truncated \\U escape");
        default:
            break;
        }
        if (e >= '0' && e <= '7') {
            char32_t value = e - '0';
            for (int k = 0; k < 2 && m_i < m_n && m_s[m_i] >= '0' && m_s[m_i] <= '7'; ++k)
                value = value * 8 + (m_s[m_i++] - '0');
            appendUtf8(out, value);
            return;
        }
        // An unknown escape stands for itself; the character after the
        // backslash is read again as an ordinary one.
        out += '\\';
        m_i = start + 1;
    }

    void readHex(std::string &out, int start, int digits, const char *truncated) {
        char32_t value = 0;
        for (int k = 0; k < digits; ++k) {
            const int d = m_i < m_n ? hexValue(m_s[m_i]) : -1;
            if (d < 0)
                fail(start, truncated);
            value = value * 16 + char32_t(d);
            ++m_i;
        }
        if (value > 0x10FFFF)
            fail(start, "escape above U+10FFFF");
        if (value >= 0xD800 && value <= 0xDFFF)
            fail(start, "surrogate code point");
        appendUtf8(out, value);
    }

    const Unit *m_s;
    int m_n;
    int m_i = 0;
};

} // namespace

Json readMappingLiteral(const QString &text) {
    return Reader<char16_t>(reinterpret_cast<const char16_t *>(text.constData()), text.size()).read();
}

Json readMappingLiteralUtf8(const std::string &utf8) {
    if (utf8.size() > size_t(std::numeric_limits<int>::max()) ||
        !isWellFormedUtf8(utf8.data(), qsizetype(utf8.size())))
        return readMappingLiteral(utf8ToQString(utf8));
    return Reader<unsigned char>(reinterpret_cast<const unsigned char *>(utf8.data()), int(utf8.size()))
        .read();
}
