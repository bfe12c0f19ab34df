#pragma once
// The version check at start.
//
// Error contract of function_getinfo::BackendThread_update_getinfo: it emits exactly
// one map per run and logs nothing.
//   a JSON object with banben, info and state, banben a finite number or a text
//   holding one (blanks around it allowed)
//                       -> {code 200, banben (real), info, state (both as received)}
//   anything else       -> {code 400}
#include "result_map.h"
#include "service_session.h"
#include "worker.h"

#include <optional>

namespace function_getinfo {

// banben as a real number: a JSON number, or a text that reads as a decimal number.
// Nothing for anything else, and for NaN and the infinities: no version is "newer"
// than every other.
std::optional<double> versionNumber(const ResultMap &banben);

class BackendThread_update_getinfo : public Worker {
    Q_OBJECT
public:
    explicit BackendThread_update_getinfo(RequestLimits limits = {}, QObject *parent = nullptr);

protected:
    void work() override;

private:
    const RequestLimits limits;
};

} // namespace function_getinfo
