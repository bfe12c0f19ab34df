#include "piece_rewrite.h"

#include "endpoints.h"
#include "function_jiance.h"
#include "function_zh.h"
#include "utf8.h"

#include <QMap>
#include <stdexcept>

namespace rewriting {

QList<qsizetype> pieceStarts(const QString &text, const QStringList &pieces) {
    QList<qsizetype> starts;
    qsizetype cursor = 0;
    for (const QString &piece : pieces) {
        const qsizetype at = text.indexOf(piece, cursor);
        if (at < 0)
            throw std::invalid_argument("a piece is not in the text it was cut from");
        starts.append(at);
        cursor = at + piece.size();
    }
    return starts;
}

QString replacePieces(const QString &text, const QStringList &old, const QList<qsizetype> &starts,
                      const QMap<int, QString> &replacements) {
    QString out;
    qsizetype cursor = 0;
    for (int row = 0; row < old.size(); ++row) {
        const auto it = replacements.find(row);
        if (it == replacements.end())
            continue;
        out += QStringView(text).mid(cursor, starts.at(row) - cursor);
        out += *it;
        cursor = starts.at(row) + old.at(row).size();
    }
    out += QStringView(text).mid(cursor);
    return out;
}

namespace {
Outcome kept(const Piece &piece, int code, const QString &why) {
    Outcome outcome;
    outcome.row = piece.row;
    outcome.text = piece.text;
    outcome.code = code;
    outcome.why = why;
    return outcome;
}
} // namespace

Outcome rewritePiece(ServiceClient &client, const Piece &piece, const Choice &choice) {
    const function_zh::ConversionResult converted =
        function_zh::get_zhuanhuan_data(client, function_zh::requestMap(choice.aitd, piece.text), choice.wzpb,
                                        choice.bltp, choice.qcbq, choice.typeMsg);
    if (converted.timedOut())
        return kept(piece, 304, QStringLiteral("转换超时"));
    if (converted.reply.status == 500)
        return kept(piece, 500, QStringLiteral("服务器内部错误"));
    ResultMap map;
    try {
        map = readJsonObject(converted.reply);
    } catch (const NotJsonError &) {
        return kept(piece, 500, QStringLiteral("转换失败"));
    }
    if (!jsonKeyEquals(map, "code", 200)) {
        const auto code = map.find("code");
        const int value = code != map.end() && code->is_number() ? code->get<int>() : 500;
        const auto msg = map.find("msg");
        return kept(piece, value,
                    msg != map.end() && msg->is_string() ? jsonText(*msg) : QStringLiteral("转换失败"));
    }
    const auto data = map.find("data");
    const ResultMap *rewrite = nullptr;
    if (data != map.end() && data->is_object()) {
        const auto n = data->find("n_content");
        if (n != data->end() && n->is_string())
            rewrite = &*n;
    }
    if (!rewrite || jsonText(*rewrite).trimmed().isEmpty())
        return kept(piece, 500, QStringLiteral("转换失败"));
    const QString text = jsonText(*rewrite);

    const ServiceReply rated = endpoints::detectPiece(client, text, piece.row);
    if (rated.status == 500)
        return kept(piece, 500, QStringLiteral("重新检测失败"));
    const ResultMap ratedMap = readJsonObject(rated);
    const auto ycl = ratedMap.find("ycl");
    const std::optional<int> percentage =
        ycl == ratedMap.end() ? std::nullopt : detection::wholePercentage(*ycl);
    if (!percentage)
        return kept(piece, 500, QStringLiteral("重新检测失败"));
    Outcome outcome;
    outcome.row = piece.row;
    outcome.rewritten = true;
    outcome.text = text;
    outcome.percentage = percentage;
    return outcome;
}

} // namespace rewriting

BackendThread_gaixie::BackendThread_gaixie(std::shared_ptr<ServiceSession> session,
                                           QList<rewriting::Piece> pieces, rewriting::Choice choice,
                                           QObject *parent)
    : CancellableWorker(parent), session(std::move(session)), pieces(std::move(pieces)),
      choice(std::move(choice)), relay([this](const ResultMap &map) { emit data(map); }) {}

void BackendThread_gaixie::work() {
    // Also on a failure: the maps of the pieces reported before it still arrive, before `finished`.
    const ResultRelay::FlushOnReturn flushAtEnd(relay);
    if (!session) {
        relay.push(ResultMap{{"code", 400}});
        return;
    }
    bool rated = false;
    for (const rewriting::Piece &piece : pieces) {
        if (cancelled())
            break;
        const rewriting::Outcome outcome = rewriting::rewritePiece(*session, piece, choice);
        ResultMap map{{"code", outcome.code}, {"row", outcome.row}};
        if (outcome.rewritten) {
            rated = true;
            map["n_content"] = qstringToUtf8(outcome.text);
            map["ycl"] = *outcome.percentage;
            map["ycl_jg"] = qstringToUtf8(detection::repeatLabel(*outcome.percentage));
        } else {
            map["msg"] = qstringToUtf8(outcome.why);
        }
        relay.push(std::move(map));
    }
    if (rated)
        endpoints::detectionEnd(*session);
    relay.push(ResultMap{{"code", 0}});
}
