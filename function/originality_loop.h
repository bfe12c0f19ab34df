#pragma once
// A text checked piece by piece and, while its score stays below a minimum, its weak
// pieces rewritten and the text checked again, up to a number of rounds: what a batch
// run that checks what it wrote does with each result.
//
// Each check splits the current text as the detection page would and rates its pieces;
// a piece that no rewrite of the last round touched and whose text was rated before in
// the same loop keeps that rating, so after a round only what the rewrites wrote is sent
// again, even where a rewrite gave its piece back unchanged. The score is the page's
// figure for the text as it then stands, so it agrees with a separate detection of the
// result.
//
// Error contract of improveOriginality: a rating the page would skip (status 500, an
// unusable ycl) counts as it counts there; a rewrite the service refuses keeps the
// piece; a connection failure, a body that is not a JSON object from a rating, and
// quitting propagate.
#include "piece_rewrite.h"
#include "service_session.h"

#include <QString>
#include <functional>
#include <optional>

namespace rewriting {

struct LoopSettings {
    double minimum = 70;      // the score a result must reach
    int maxRounds = 2;        // rewrite rounds after the first check
    std::optional<int> width; // piece width, or nothing for the split at punctuation
    Choice choice;            // how a weak piece is rewritten
};

struct LoopResult {
    QString text;         // the final text
    double score = 0;     // its score, as the detection page shows it
    int rounds = 0;       // rewrite rounds made
    bool met = false;     // score >= minimum
    int rated = 0;        // rating requests sent
    int rewritten = 0;    // rewrite requests sent
    bool stopped = false; // `stop` said so before the loop ended; score is the last check's
};

// `stop` is asked before every request; a stop ends the loop with the text as it is.
LoopResult improveOriginality(ServiceClient &client, const QString &text, const LoopSettings &settings,
                              const std::function<bool()> &stop = {});

} // namespace rewriting
