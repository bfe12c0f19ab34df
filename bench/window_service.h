#pragma once
// The loopback fake as the service of a window benchmark: it answers the version check
// that every window makes while it is built with the client's own version, so no
// dialog opens in the middle of a measurement.
#include "function/result_map.h"
#include "support/fake_service.h"

#include <memory>

inline std::unique_ptr<FakeService> startWindowService() {
    registerResultMapType();
    auto service = std::make_unique<FakeService>();
    service->useAsService();
    service->setReply(QStringLiteral("/guiapi/gui_update"),
                      FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
    return service;
}
