// The reader never crashes on any text, a refusal names an offset inside the
// text, and whatever it accepts survives a write and a second read unchanged.
// Reading the bytes as UTF-8 directly gives what reading their decoding gives.
#include "function/mapping_literal.h"
#include "function/utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using Json = nlohmann::ordered_json;

namespace {

[[noreturn]] void broken(const char *property, const QString &text) {
    std::fprintf(stderr, "property failed: %s\ninput: %s\n", property, text.toUtf8().constData());
    std::abort();
}

void check(const QString &text) {
    Json map;
    try {
        map = readMappingLiteral(text);
    } catch (const MappingLiteralError &error) {
        if (error.offset() < 0 || error.offset() > codePointCount(text))
            broken("refusal offset outside the text", text);
        return;
    }
    if (!map.is_object())
        broken("reader gave something other than a map", text);
    try {
        (void)map.dump(); // throws on a text that is not valid UTF-8
    } catch (const nlohmann::json::type_error &) {
        broken("reader gave invalid UTF-8", text);
    }
    const QString written = writeMappingLiteral(map);
    Json again;
    try {
        again = readMappingLiteral(written);
    } catch (const MappingLiteralError &) {
        broken("the written form is refused", written);
    }
    if (again != map)
        broken("write then read changed the map", written);
    if (writeMappingLiteral(again) != written)
        broken("writing is not stable", written);
}

// The map, or the refusal's reason and offset.
template <typename Read> std::string outcome(Read read) {
    try {
        return "map " + read().dump();
    } catch (const MappingLiteralError &error) {
        return std::string("refused: ") + error.what() + " at " + std::to_string(error.offset());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // As a file's UTF-8, the way userinfo.ini is read ...
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const QString decoded = utf8ToQString(bytes);
    check(decoded);
    if (outcome([&] { return readMappingLiteralUtf8(bytes); }) !=
        outcome([&] { return readMappingLiteral(decoded); }))
        broken("the UTF-8 reader differs from reading the decoded text", decoded);
    // ... and as raw UTF-16 units, which can hold stray surrogate halves.
    QString units(int(size / 2), Qt::Uninitialized);
    std::memcpy(units.data(), data, size_t(units.size()) * 2);
    check(units);
    return 0;
}
