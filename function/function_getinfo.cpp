#include "function_getinfo.h"

#include "endpoints.h"
#include "reply_failure.h"

#include <cmath>

namespace function_getinfo {

std::optional<double> versionNumber(const ResultMap &banben) {
    double number = 0;
    if (banben.is_number()) {
        number = banben.get<double>();
    } else if (banben.is_string()) {
        bool ok = false;
        number = QString::fromStdString(banben.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

BackendThread_update_getinfo::BackendThread_update_getinfo(RequestLimits limits, QObject *parent)
    : Worker(parent), limits(limits) {}

void BackendThread_update_getinfo::work() {
    ResultMap outcome = {{"code", 400}};
    try {
        PlainClient plain;
        const ResultMap reply =
            readReplyWithKeys(endpoints::versionCheck(plain, limits), {"banben", "info", "state"});
        if (const auto newest = versionNumber(reply["banben"]))
            outcome = {
                {"code", 200}, {"banben", *newest}, {"info", reply["info"]}, {"state", reply["state"]}};
    } catch (...) {
        // An unreachable or confused service only means no update is offered.
    }
    emit data(outcome);
}

} // namespace function_getinfo
