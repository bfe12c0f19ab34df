#pragma once
// The SMS code request and the resend countdown that follows it.
//
// Error contract of timer::BackendThread:
//   reply code 200 (with smscode)  -> 60 ticks {code, msg, verify (smscode as received),
//                                     djs "59" .. "0", phone}, one tick apart, the first
//                                     at once; the run ends one tick after "0"
//   any other reply code           -> one refusal {code, msg}
//   no reply, body not JSON, code or msg missing, smscode missing with code 200
//                                  -> logged through the failure handler, then one
//                                     requestFailureMap (code 500, failure true)
// The ticks follow a fixed schedule from the reply on: they never wait for the window.
#include "result_map.h"
#include "service_session.h"
#include "worker.h"

#include <QString>
#include <chrono>

namespace timer {

inline constexpr int kCountdownSeconds = 60;

class BackendThread : public Worker {
    Q_OBJECT
public:
    explicit BackendThread(QString phone, std::chrono::milliseconds tick = std::chrono::seconds(1),
                           RequestLimits limits = {}, QObject *parent = nullptr);

    // Posts the number and returns the checked reply; throws on any failure above.
    ResultMap get_smscode() const;

protected:
    void work() override;

private:
    const QString phone;
    const std::chrono::milliseconds tick;
    const RequestLimits limits;
};

} // namespace timer
