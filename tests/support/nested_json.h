#pragma once
// Reply bodies nested to a chosen depth, the outer object counted as the first level.
#include <QByteArray>

// {"code":400,"msg":"m","a":{"a":...{}...}} with `depth` levels of maps (depth >= 2),
// or with every level below the outer object a list: {"code":400,"msg":"m","a":[[...]]}.
inline QByteArray nestedReply(int depth, bool lists = false) {
    const int inner = depth - 1;
    QByteArray body = R"({"code":400,"msg":"m","a":)";
    if (lists) {
        body += QByteArray(inner, '[') + QByteArray(inner, ']');
    } else {
        body += QByteArray(R"({"a":)").repeated(inner - 1) + "{}" + QByteArray(inner - 1, '}');
    }
    return body + '}';
}
