#pragma once
// The originality detection worker: splits the text, has the service rate each
// piece in turn through the login session, and keeps the running score.
//
// Error contract of BackendThread_jiance:
//   no session                               -> {code 400}, no request
//   piece reply with status 500              -> the piece is skipped, nothing emitted
//   ycl not a finite number, or its whole
//     part outside int                       -> the piece is skipped, one worker record
//                                               in info/error.log
//   no id, or one that is not one of the
//     run's piece indices                    -> one worker record; the reply map without
//                                               its id, the piece counted in the score
//   any other reply                          -> the reply map with ycl_jg and ycd added
//   after the pieces (all, cancelled or all
//     skipped)                               -> the end-of-run post, then {code 0}
// Everything else (connection failure, a body that is not a JSON object, a reply
// without ycl, a failed end-of-run post, a width below 1) ends the run through the
// failure handler: no further map, no end-of-run post.
#include "repeat_label.h"
#include "result_map.h"
#include "result_relay.h"
#include "service_session.h"
#include "worker.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace detection {
// The whole-number part of a reply's ycl (a JSON number, a boolean or a text holding
// a decimal number), truncated towards zero; nothing when it is not a finite number
// or does not fit an int.
std::optional<int> wholePercentage(const ResultMap &ycl);
// A reply's id as a row index (an integer, a whole real, a boolean or decimal text);
// nothing when it is anything else, negative or beyond int.
std::optional<int> pieceIndex(const ResultMap &id);
// A reply value as one short line for the failure log.
QString valueForLog(const ResultMap &value);
} // namespace detection

class BackendThread_jiance : public CancellableWorker {
    Q_OBJECT
public:
    // text_num: the piece width, or nothing for the split at punctuation.
    BackendThread_jiance(std::shared_ptr<ServiceSession> session, QString content,
                         std::optional<int> text_num, QObject *parent = nullptr);

    QStringList fh_chaifen() const;
    QStringList zf_chaifen() const;

protected:
    void work() override;

private:
    const std::shared_ptr<ServiceSession> session;
    const QString content;
    const std::optional<int> text_num;
    // A run emits a map per piece, thousands a minute: they reach `data` through this.
    ResultRelay relay;
};
