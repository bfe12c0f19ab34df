// encodeForm's body, taken apart by a decoder of its own, gives back exactly
// the fields that went in, as UTF-8, in order.
#include "function/form_body.h"
#include "function/utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

[[noreturn]] void broken(const char *property, const QByteArray &body) {
    std::fprintf(stderr, "property failed: %s\nbody: %s\n", property, body.constData());
    std::abort();
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1; // lower-case hex is not what the encoder writes
}

bool unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

std::string unescape(const QByteArray &body, int from, int to) {
    std::string out;
    for (int k = from; k < to; ++k) {
        const char c = body[k];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            const int high = k + 2 < to ? hexDigit(body[k + 1]) : -1;
            const int low = k + 2 < to ? hexDigit(body[k + 2]) : -1;
            if (high < 0 || low < 0)
                broken("a % without two upper-case hex digits", body);
            out += char(high * 16 + low);
            k += 2;
        } else if (unreserved(c)) {
            out += c;
        } else {
            broken("a character that should have been escaped", body);
        }
    }
    return out;
}

Fields decode(const QByteArray &body) {
    Fields fields;
    if (body.isEmpty())
        return fields;
    int start = 0;
    for (;;) {
        int end = body.indexOf('&', start);
        if (end < 0)
            end = body.size();
        const int equals = body.indexOf('=', start);
        if (equals < 0 || equals >= end)
            broken("a field without '='", body);
        fields.emplace_back(unescape(body, start, equals), unescape(body, equals + 1, end));
        if (end == body.size())
            return fields;
        start = end + 1;
    }
}

} // namespace

// Fields come from the bytes split at NUL: name, value, name, value, ...
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *bytes = reinterpret_cast<const char *>(data);
    std::vector<QString> pieces;
    if (size > 0) {
        size_t start = 0;
        for (size_t k = 0; k <= size; ++k)
            if (k == size || bytes[k] == '\0') {
                pieces.push_back(utf8ToQString(bytes + start, qsizetype(k - start)));
                start = k + 1;
            }
    }
    if (pieces.size() % 2)
        pieces.emplace_back();
    QList<QPair<QString, QString>> fields;
    Fields expected;
    for (size_t k = 0; k < pieces.size(); k += 2) {
        fields.append({pieces[k], pieces[k + 1]});
        expected.emplace_back(qstringToUtf8(pieces[k]), qstringToUtf8(pieces[k + 1]));
    }
    const QByteArray body = encodeForm(fields);
    if (decode(body) != expected)
        broken("decoded fields differ from the encoded ones", body);
    return 0;
}
