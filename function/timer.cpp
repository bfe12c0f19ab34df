#include "timer.h"

#include "endpoints.h"
#include "reply_failure.h"
#include "utf8.h"

#include <algorithm>
#include <utility>

namespace timer {

BackendThread::BackendThread(QString phone, std::chrono::milliseconds tick, RequestLimits limits,
                             QObject *parent)
    : Worker(parent), phone(std::move(phone)), tick(tick), limits(limits) {}

ResultMap BackendThread::get_smscode() const {
    PlainClient plain;
    const ResultMap reply = readReplyWithKeys(endpoints::smsCode(plain, phone, limits), {"code", "msg"});
    if (jsonKeyEquals(reply, "code", 200) && !reply.contains("smscode"))
        throw MissingKeyError("SMS reply with code 200 but without smscode");
    return reply;
}

void BackendThread::work() {
    ResultMap reply;
    try {
        reply = get_smscode();
    } catch (...) {
        if (const auto failure = takeRequestFailure(QStringLiteral("timer::BackendThread")))
            emit data(*failure);
        return;
    }
    if (!jsonKeyEquals(reply, "code", 200)) {
        emit data(ResultMap{{"code", reply["code"]}, {"msg", reply["msg"]}});
        return;
    }
    // Each tick is due at a fixed offset from the first, so a slow wake-up or a busy
    // window never stretches the countdown.
    const auto start = std::chrono::steady_clock::now();
    for (int left = kCountdownSeconds - 1; left >= 0; --left) {
        emit data(ResultMap{{"code", reply["code"]},
                            {"msg", reply["msg"]},
                            {"verify", reply["smscode"]},
                            {"djs", std::to_string(left)},
                            {"phone", qstringToUtf8(phone)}});
        const auto due = start + tick * (kCountdownSeconds - left);
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (!sleepUnlessQuitting(std::max(wait, std::chrono::milliseconds(0))))
            return;
    }
}

} // namespace timer
