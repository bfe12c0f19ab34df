#pragma once
// Reply bodies in a character set other than UTF-8, as a Content-Type declares it.
#include <QByteArray>
#include <optional>
#include <string>

// The charset parameter of a Content-Type value ("text/html; charset=GBK" gives "GBK"),
// unquoted; empty when there is none.
std::string declaredCharset(const QByteArray &contentType);
// True for the names of UTF-8 ("utf-8", "UTF8", any case).
bool isUtf8Name(const std::string &charset);
// The bytes decoded strictly from `charset` into UTF-8; nothing when the name is
// unknown or a byte sequence cannot be decoded.
std::optional<std::string> decodeToUtf8Strict(const QByteArray &bytes, const std::string &charset);
