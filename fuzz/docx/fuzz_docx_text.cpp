// A .docx from anywhere: readDocxText gives a text or a DocxReadError, never a crash.
// The first byte picks what the rest is: a whole package (even), or the XML of
// word/document.xml (odd), which reaches the text rules without ZIP checksums in the way.
// Either way the text is never longer, in UTF-16 units, than the XML had bytes.
#include "function/docx_text.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1));
    QString text;
    try {
        text = (data[0] & 1) ? docxBodyText(bytes) : readDocxText(bytes);
    } catch (const DocxReadError &) {
        return 0;
    }
    if (text.size() > kMaxDocxXmlBytes)
        std::abort();
    if ((data[0] & 1) && text.size() > bytes.size())
        std::abort();
    return 0;
}
