#include "text_decode.h"

#include <uchardet/uchardet.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <QHash>
#include <memory>
#include <vector>

namespace {

// Every name uchardet 0.0.7 can give, with the converter ICU knows it by. Supersets
// are chosen where Windows writes them (windows-949 for Korean, windows-932 for
// Japanese) and GB18030 for GBK: ICU's GBK converter passes a stray 0xFF even
// strictly. An empty converter: ICU cannot decode it.
const QHash<QString, QString> &nameMap() {
    static const QHash<QString, QString> map = {
        {QStringLiteral("ASCII"), QStringLiteral("US-ASCII")},
        {QStringLiteral("UTF-8"), QStringLiteral("UTF-8")},
        {QStringLiteral("UTF-16"), QStringLiteral("UTF-16")},
        {QStringLiteral("UTF-32"), QStringLiteral("UTF-32")},
        {QStringLiteral("X-ISO-10646-UCS-4-3412"), QString()},
        {QStringLiteral("X-ISO-10646-UCS-4-2143"), QString()},
        // Chinese
        {QStringLiteral("GB18030"), QStringLiteral("GB18030")},
        {QStringLiteral("HZ-GB-2312"), QStringLiteral("HZ")},
        {QStringLiteral("ISO-2022-CN"), QStringLiteral("ISO-2022-CN")},
        {QStringLiteral("BIG5"), QStringLiteral("Big5")},
        {QStringLiteral("EUC-TW"), QStringLiteral("EUC-TW")},
        // Japanese
        {QStringLiteral("EUC-JP"), QStringLiteral("EUC-JP")},
        {QStringLiteral("SHIFT_JIS"), QStringLiteral("windows-932")},
        {QStringLiteral("ISO-2022-JP"), QStringLiteral("ISO-2022-JP")},
        // Korean
        {QStringLiteral("EUC-KR"), QStringLiteral("windows-949")},
        {QStringLiteral("UHC"), QStringLiteral("windows-949")},
        {QStringLiteral("ISO-2022-KR"), QStringLiteral("ISO-2022-KR")},
        // Western and the other single-byte encodings
        {QStringLiteral("ISO-8859-1"), QStringLiteral("ISO-8859-1")},
        {QStringLiteral("ISO-8859-2"), QStringLiteral("ISO-8859-2")},
        {QStringLiteral("ISO-8859-3"), QStringLiteral("ISO-8859-3")},
        {QStringLiteral("ISO-8859-4"), QStringLiteral("ISO-8859-4")},
        {QStringLiteral("ISO-8859-5"), QStringLiteral("ISO-8859-5")},
        {QStringLiteral("ISO-8859-6"), QStringLiteral("ISO-8859-6")},
        {QStringLiteral("ISO-8859-7"), QStringLiteral("ISO-8859-7")},
        {QStringLiteral("ISO-8859-8"), QStringLiteral("ISO-8859-8")},
        {QStringLiteral("ISO-8859-9"), QStringLiteral("ISO-8859-9")},
        {QStringLiteral("ISO-8859-10"), QStringLiteral("ISO-8859-10")},
        {QStringLiteral("ISO-8859-11"), QStringLiteral("ISO-8859-11")},
        {QStringLiteral("ISO-8859-13"), QStringLiteral("ISO-8859-13")},
        {QStringLiteral("ISO-8859-15"), QStringLiteral("ISO-8859-15")},
        {QStringLiteral("ISO-8859-16"), QString()},
        {QStringLiteral("WINDOWS-1250"), QStringLiteral("windows-1250")},
        {QStringLiteral("WINDOWS-1251"), QStringLiteral("windows-1251")},
        {QStringLiteral("WINDOWS-1252"), QStringLiteral("windows-1252")},
        {QStringLiteral("WINDOWS-1253"), QStringLiteral("windows-1253")},
        {QStringLiteral("WINDOWS-1255"), QStringLiteral("windows-1255")},
        {QStringLiteral("WINDOWS-1256"), QStringLiteral("windows-1256")},
        {QStringLiteral("WINDOWS-1257"), QStringLiteral("windows-1257")},
        {QStringLiteral("WINDOWS-1258"), QStringLiteral("windows-1258")},
        {QStringLiteral("KOI8-R"), QStringLiteral("KOI8-R")},
        {QStringLiteral("IBM852"), QStringLiteral("IBM852")},
        {QStringLiteral("IBM855"), QStringLiteral("IBM855")},
        {QStringLiteral("IBM866"), QStringLiteral("IBM866")},
        {QStringLiteral("MAC-CYRILLIC"), QStringLiteral("x-mac-cyrillic")},
        {QStringLiteral("MAC-CENTRALEUROPE"), QStringLiteral("x-mac-centraleurroman")},
        {QStringLiteral("TIS-620"), QStringLiteral("TIS-620")},
        {QStringLiteral("VISCII"), QString()},
    };
    return map;
}

struct ConverterCloser {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};

bool decode(const QByteArray &bytes, const QString &icuName, bool lenient, QString *text) {
    if (icuName.isEmpty())
        return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> converter(
        ucnv_open(icuName.toLatin1().constData(), &status));
    if (U_FAILURE(status) || !converter)
        return false;
    ucnv_setToUCallBack(converter.get(), lenient ? UCNV_TO_U_CALLBACK_SKIP : UCNV_TO_U_CALLBACK_STOP, nullptr,
                        nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return false;
    QByteArray input = bytes;
    // ICU's UTF-8 converter keeps the byte-order mark as U+FEFF; it is no part of the text.
    if (ucnv_getType(converter.get()) == UCNV_UTF8 && input.startsWith("\xEF\xBB\xBF"))
        input.remove(0, 3);
    std::vector<UChar> out(std::size_t(input.size()) * 2 + 4);
    int32_t length = ucnv_toUChars(converter.get(), out.data(), int32_t(out.size()), input.constData(),
                                   int32_t(input.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        out.resize(std::size_t(length) + 1);
        length = ucnv_toUChars(converter.get(), out.data(), int32_t(out.size()), input.constData(),
                               int32_t(input.size()), &status);
    }
    if (U_FAILURE(status))
        return false;
    // Not QString::fromUtf16: Qt 5 takes a leading U+FEFF there for a byte-order mark.
    *text = QString(reinterpret_cast<const QChar *>(out.data()), length);
    return true;
}

} // namespace

TextDecodeError::TextDecodeError(Reason reason, const QString &detected)
    : std::runtime_error(reason == Reason::NoEncoding
                             ? std::string("no text encoding detected")
                             : "no decoder for the detected encoding " + detected.toStdString()),
      reason_(reason), detected_(detected) {}

QString detectEncoding(const QByteArray &bytes) {
    uchardet_t detector = uchardet_new();
    if (!detector)
        return QString();
    QString name;
    if (uchardet_handle_data(detector, bytes.constData(), std::size_t(bytes.size())) == 0) {
        uchardet_data_end(detector);
        name = QString::fromLatin1(uchardet_get_charset(detector));
    }
    uchardet_delete(detector);
    return name;
}

QStringList detectorNames() {
    QStringList names = nameMap().keys();
    names.sort();
    return names;
}

QString icuConverterFor(const QString &detectedName) {
    return nameMap().value(detectedName.toUpper());
}

bool decodeStrict(const QByteArray &bytes, const QString &icuName, QString *text) {
    return decode(bytes, icuName, false, text);
}

bool decodeLenient(const QByteArray &bytes, const QString &icuName, QString *text) {
    return decode(bytes, icuName, true, text);
}

DecodedText decodeText(const QByteArray &bytes) {
    DecodedText result;
    result.encoding = detectEncoding(bytes);
    if (result.encoding.isEmpty())
        throw TextDecodeError(TextDecodeError::Reason::NoEncoding, result.encoding);
    const QString converter = icuConverterFor(result.encoding);
    if (decodeStrict(bytes, converter, &result.text))
        return result;
    if (!decodeLenient(bytes, converter, &result.text))
        throw TextDecodeError(TextDecodeError::Reason::UnknownEncoding, result.encoding);
    result.lossy = true;
    return result;
}
