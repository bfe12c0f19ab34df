// A file of unknown encoding: decodeText gives a text or a TextDecodeError, never a
// crash, and never more text than the file had bytes. What it says of the decoding holds:
// a text that is not lossy is the strict decoding under the encoding it names, and a
// lossy one is what the lenient pass gives where the strict one refuses.
#include "function/text_decode.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    DecodedText decoded;
    try {
        decoded = decodeText(bytes);
    } catch (const TextDecodeError &) {
        return 0;
    }
    // One byte gives at most one UTF-16 unit in every encoding the detector names
    // (a surrogate pair takes four bytes in UTF-8, UTF-16 and GB18030).
    if (decoded.text.size() > bytes.size() || decoded.encoding.isEmpty())
        std::abort();
    const QString converter = icuConverterFor(decoded.encoding);
    if (converter.isEmpty())
        std::abort();
    QString strict;
    const bool strictOk = decodeStrict(bytes, converter, &strict);
    if (decoded.lossy == strictOk)
        std::abort();
    if (!decoded.lossy && strict != decoded.text)
        std::abort();
    if (decoded.lossy) {
        QString lenient;
        if (!decodeLenient(bytes, converter, &lenient) || lenient != decoded.text)
            std::abort();
    }
    return 0;
}
