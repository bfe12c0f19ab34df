#include "form_body.h"

#include <vector>

namespace {
bool keptAsIs(uchar c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

char *writeComponent(char *out, const QByteArray &utf8) {
    static const char hex[] = "0123456789ABCDEF";
    for (const char c : utf8) {
        const auto b = uchar(c);
        if (keptAsIs(b)) {
            *out++ = c;
        } else if (b == ' ') {
            *out++ = '+';
        } else {
            *out++ = '%';
            *out++ = hex[b >> 4];
            *out++ = hex[b & 15];
        }
    }
    return out;
}
} // namespace

// Every request encodes its fields, so they are written straight into one buffer: the
// general percent-encoder, with its copies, cost more than a short request's libcurl work.
QByteArray encodeForm(const QList<QPair<QString, QString>> &fields) {
    std::vector<QByteArray> parts;
    parts.reserve(size_t(fields.size()) * 2);
    int longest = 0;
    for (const auto &field : fields) {
        parts.push_back(field.first.toUtf8());
        parts.push_back(field.second.toUtf8());
        longest += 3 * (parts[parts.size() - 2].size() + parts.back().size()) + 2;
    }
    QByteArray body(longest, Qt::Uninitialized);
    char *const start = body.data();
    char *out = start;
    for (size_t i = 0; i < parts.size(); i += 2) {
        if (i > 0)
            *out++ = '&';
        out = writeComponent(out, parts[i]);
        *out++ = '=';
        out = writeComponent(out, parts[i + 1]);
    }
    body.truncate(int(out - start));
    return body;
}
