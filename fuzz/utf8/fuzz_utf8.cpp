// utf8ToQString decodes what it can itself and leaves broken input to Qt: on any bytes it
// must give exactly Qt's decoding, with every leading BOM kept as U+FEFF; and it says
// well-formed of exactly the bytes that decoding does not change.
#include "function/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const char *bytes = reinterpret_cast<const char *>(data);
    const int n = static_cast<int>(size);
    int boms = 0;
    while (n - boms * 3 >= 3 && std::memcmp(bytes + boms * 3, "\xEF\xBB\xBF", 3) == 0)
        ++boms;
    const QString expected = QString(boms, QChar(0xFEFF)) + QString::fromUtf8(bytes + boms * 3, n - boms * 3);
    if (utf8ToQString(bytes, n) != expected)
        std::abort();
    // Exactly the well-formed bytes come back unchanged through decoding and encoding.
    const QByteArray again = expected.toUtf8();
    const bool roundTrips = again.size() == n && std::memcmp(again.constData(), bytes, size) == 0;
    if (isWellFormedUtf8(bytes, n) != roundTrips)
        std::abort();
    return 0;
}
