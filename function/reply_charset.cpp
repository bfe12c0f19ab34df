#include "reply_charset.h"

#include <algorithm>
#include <cctype>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <vector>

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string trimmed(const std::string &s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// ICU's GBK converter lets a stray 0xFF through even in strict mode; GB18030 does not,
// and it reads every GBK and GB2312 text the same way.
std::string icuName(const std::string &charset) {
    const std::string l = lower(charset);
    if (l == "gbk" || l == "gb2312" || l == "cp936" || l == "x-gbk" || l == "windows-936")
        return "GB18030";
    return charset;
}

} // namespace

std::string declaredCharset(const QByteArray &contentType) {
    const std::string value = contentType.toStdString();
    size_t pos = value.find(';');
    while (pos != std::string::npos) {
        const size_t next = value.find(';', pos + 1);
        const std::string param =
            trimmed(value.substr(pos + 1, next == std::string::npos ? next : next - pos - 1));
        const size_t eq = param.find('=');
        if (eq != std::string::npos && lower(trimmed(param.substr(0, eq))) == "charset") {
            std::string name = trimmed(param.substr(eq + 1));
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
                name = name.substr(1, name.size() - 2);
            return trimmed(name);
        }
        pos = next;
    }
    return std::string();
}

bool isUtf8Name(const std::string &charset) {
    const std::string l = lower(charset);
    return l == "utf-8" || l == "utf8";
}

std::optional<std::string> decodeToUtf8Strict(const QByteArray &bytes, const std::string &charset) {
    if (charset.empty() || charset.find('\0') != std::string::npos)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    UConverter *from = ucnv_open(icuName(charset).c_str(), &status);
    if (U_FAILURE(status) || !from)
        return std::nullopt;
    ucnv_setToUCallBack(from, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);

    std::vector<UChar> utf16(size_t(bytes.size()) * 2 + 4);
    const int32_t units =
        ucnv_toUChars(from, utf16.data(), int32_t(utf16.size()), bytes.constData(), bytes.size(), &status);
    ucnv_close(from);
    if (U_FAILURE(status))
        return std::nullopt;

    UConverter *to = ucnv_open("UTF-8", &status);
    if (U_FAILURE(status) || !to)
        return std::nullopt;
    ucnv_setFromUCallBack(to, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::string out(size_t(units) * 3 + 4, '\0');
    const int32_t written =
        ucnv_fromUChars(to, out.data(), int32_t(out.size()), utf16.data(), units, &status);
    ucnv_close(to);
    if (U_FAILURE(status)) // a lone surrogate from a UTF-16 body
        return std::nullopt;
    out.resize(size_t(written));
    return out;
}
