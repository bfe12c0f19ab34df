#pragma once
// Rewriting the weak pieces of a rated text and rating each rewrite again: the step that
// turns a detection result into a more original text, for the detection page and for a
// batch that checks what it wrote.
//
// Error contract of rewritePiece: what the service says about one piece becomes its
// outcome (the piece then keeps its text); a failure of the connection itself, a reply
// that is not a JSON object from the rating, and quitting propagate.
//
// Error contract of BackendThread_gaixie:
//   no session                               -> {code 400}, no request
//   each piece, in order, until cancelled    -> {code 200, row, n_content, ycl, ycl_jg} once
//                                               rewritten and rated, or {code c, row, msg}
//                                               with the reason it keeps its text
//   after the pieces (all, or cancelled)     -> the end-of-run post when a piece was
//                                               rated, then {code 0}
// A connection failure ends the run through the failure handler: the pieces already
// reported stay reported, no further map.
#include "result_map.h"
#include "result_relay.h"
#include "service_session.h"
#include "worker.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace rewriting {

// Pieces whose whole-number percentage is below this are rewritten (labelled
// "中等重复" or "严重重复").
constexpr int kRewriteBelow = 70;

// The channel and the three option values of a conversion, and the mode text it is sent with.
struct Choice {
    QString aitd = QStringLiteral("Ai1");
    QString wzpb, bltp, qcbq; // "true" or "False"
    QString typeMsg;
};

struct Piece {
    int row = 0; // the piece's index in its run
    QString text;
};

struct Outcome {
    int row = 0;
    bool rewritten = false; // and rated again: `text` and `percentage` are new
    QString text;
    std::optional<int> percentage;
    int code = 200;
    QString why; // when not rewritten
};

// Where each piece of `pieces` (as a splitter cut `text`) starts in `text`, in UTF-16
// units; the splitters keep the order and drop only separators, so each piece is found
// after the one before it.
QList<qsizetype> pieceStarts(const QString &text, const QStringList &pieces);

// `text` with the pieces at `starts` (of the lengths of `old`) replaced by `replacements`
// (row -> new text); rows without a replacement are kept to the character.
QString replacePieces(const QString &text, const QStringList &old, const QList<qsizetype> &starts,
                      const QMap<int, QString> &replacements);

Outcome rewritePiece(ServiceClient &client, const Piece &piece, const Choice &choice);

} // namespace rewriting

class BackendThread_gaixie : public CancellableWorker {
    Q_OBJECT
public:
    BackendThread_gaixie(std::shared_ptr<ServiceSession> session, QList<rewriting::Piece> pieces,
                         rewriting::Choice choice, QObject *parent = nullptr);

protected:
    void work() override;

private:
    const std::shared_ptr<ServiceSession> session;
    const QList<rewriting::Piece> pieces;
    const rewriting::Choice choice;
    // A map per piece on a fast service: they reach `data` through this, as a detection
    // run's do, so that the worker is not made to wake the window once a piece.
    ResultRelay relay;
};
