#include "originality_loop.h"

#include "endpoints.h"
#include "function_jiance.h"
#include "function_zh.h"
#include "splitting.h"

#include <QHash>
#include <QMap>

namespace rewriting {

namespace {
// The rating the detection page would count for a piece, or nothing where it skips it.
std::optional<int> rate(ServiceClient &client, const QString &piece, int row) {
    const ServiceReply reply = endpoints::detectPiece(client, piece, row);
    if (reply.status == 500)
        return std::nullopt;
    const ResultMap map = readJsonObject(reply);
    const auto ycl = map.find("ycl");
    if (ycl == map.end())
        throw std::runtime_error("detection reply for piece " + std::to_string(row) + " without ycl");
    return detection::wholePercentage(*ycl);
}

// A rewrite of one piece; nothing when the service would not give one.
std::optional<QString> rewrite(ServiceClient &client, const QString &piece, const Choice &choice) {
    const function_zh::ConversionResult converted =
        function_zh::get_zhuanhuan_data(client, function_zh::requestMap(choice.aitd, piece), choice.wzpb,
                                        choice.bltp, choice.qcbq, choice.typeMsg);
    if (converted.timedOut() || converted.reply.status == 500)
        return std::nullopt;
    ResultMap map;
    try {
        map = readJsonObject(converted.reply);
    } catch (const NotJsonError &) {
        return std::nullopt;
    }
    if (!jsonKeyEquals(map, "code", 200))
        return std::nullopt;
    const auto data = map.find("data");
    if (data == map.end() || !data->is_object())
        return std::nullopt;
    const auto n = data->find("n_content");
    if (n == data->end() || !n->is_string() || jsonText(*n).trimmed().isEmpty())
        return std::nullopt;
    return jsonText(*n);
}

// Where the replacements of one round stand in the text they made, [start, end) in UTF-16 units.
using Spans = QList<std::pair<qsizetype, qsizetype>>;

Spans replacedSpans(const QStringList &pieces, const QList<qsizetype> &starts,
                    const QMap<int, QString> &replacements) {
    Spans spans;
    qsizetype shift = 0;
    for (auto it = replacements.cbegin(); it != replacements.cend(); ++it) {
        const qsizetype start = starts.at(it.key()) + shift;
        spans.append({start, start + it.value().size()});
        shift += it.value().size() - pieces.at(it.key()).size();
    }
    return spans;
}

// Asked for the pieces in order, so each span is passed once. An empty piece touches a span
// only strictly inside it, between two separators a rewrite wrote.
class SpanCursor {
public:
    explicit SpanCursor(const Spans &spans) : m_spans(spans) {}
    bool touches(qsizetype start, qsizetype end) {
        while (m_next < m_spans.size() && m_spans.at(m_next).second <= start)
            ++m_next;
        if (m_next == m_spans.size())
            return false;
        const qsizetype from = m_spans.at(m_next).first;
        return start == end ? from < start : from < end;
    }

private:
    const Spans &m_spans;
    int m_next = 0;
};
} // namespace

LoopResult improveOriginality(ServiceClient &client, const QString &text, const LoopSettings &settings,
                              const std::function<bool()> &stop) {
    const auto stopping = [&] { return stop && stop(); };
    LoopResult result;
    result.text = text;
    QHash<QString, std::optional<int>> ratings; // piece text -> what it was rated
    Spans replaced;                             // by the last round
    for (;;) {
        const QStringList pieces =
            settings.width ? splitByWidth(result.text, *settings.width) : splitAtPunctuation(result.text);
        const QList<qsizetype> starts = pieceStarts(result.text, pieces);
        double sum = 0;
        bool sent = false;
        QMap<int, QString> weak;
        SpanCursor rewrites(replaced);
        for (int row = 0; row < pieces.size(); ++row) {
            const QString &piece = pieces.at(row);
            auto known = ratings.find(piece);
            // What a rewrite gave is rated again even where it reads as a text rated before
            // (a rewrite may give its piece back, or undo an earlier one): the service rates it anew.
            const bool rewritten = rewrites.touches(starts.at(row), starts.at(row) + piece.size());
            if (known == ratings.end() || rewritten) {
                if (stopping()) {
                    result.stopped = true;
                    break;
                }
                known = ratings.insert(piece, rate(client, piece, row));
                ++result.rated;
                sent = true;
            }
            if (*known) {
                sum += **known;
                if (**known < kRewriteBelow && !piece.trimmed().isEmpty())
                    weak.insert(row, piece);
            }
        }
        if (sent)
            endpoints::detectionEnd(client);
        if (result.stopped)
            return result;
        result.score = runningScore(sum, int(pieces.size()));
        result.met = result.score >= settings.minimum;
        if (result.met || result.rounds >= settings.maxRounds || weak.isEmpty())
            return result;

        QMap<int, QString> replacements;
        for (auto it = weak.cbegin(); it != weak.cend(); ++it) {
            if (stopping()) {
                result.stopped = true;
                break;
            }
            ++result.rewritten;
            if (const std::optional<QString> rewritten = rewrite(client, it.value(), settings.choice))
                replacements.insert(it.key(), *rewritten);
        }
        // A stopped round is still laid in whole: each piece is either old or new.
        result.text = replacePieces(result.text, pieces, starts, replacements);
        replaced = replacedSpans(pieces, starts, replacements);
        ++result.rounds;
        if (result.stopped)
            return result;
    }
}

} // namespace rewriting
