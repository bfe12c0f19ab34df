// Reply bodies as they may come off the wire: the first byte picks the charset the
// reply declares, the rest is the body. readJsonObject must give an object or
// NotJsonError, nothing else, whatever the bytes.
#include "function/result_map.h"
#include "function/service_session.h"

#include <cstdint>
#include <cstdlib>

namespace {
const char *const kContentTypes[] = {
    "application/json",
    "",
    "application/json; charset=utf-8",
    "text/html; charset=GBK",
    "application/json; charset=gb18030",
    "application/json; charset=big5",
    "application/json; charset=utf-16",
    "application/json; charset=UTF-16LE",
    "application/json; charset=shift_jis",
    "text/plain; charset=iso-8859-1",
    "application/json; charset=\"windows-1252\"",
    "application/json; charset=us-ascii",
    "application/json; charset=x-no-such-set",
    "application/json; charset=",
    "application/json; charset=utf-32",
    "application/json;charset=EUC-KR",
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    ServiceReply reply;
    reply.status = 200;
    reply.contentType = kContentTypes[data[0] % (sizeof kContentTypes / sizeof *kContentTypes)];
    reply.body = QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1));
    try {
        const ResultMap map = readJsonObject(reply);
        if (!map.is_object())
            std::abort();
        for (const auto &item : map.items())
            (void)jsonText(item.value());
        (void)map.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (const NotJsonError &) {
    }
    return 0;
}
