#include "function_jiance.h"

#include "endpoints.h"
#include "error_log.h"
#include "splitting.h"
#include "utf8.h"

#include <climits>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace detection {

namespace {
std::optional<double> numberValue(const ResultMap &value) {
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_number())
        return value.get<double>();
    if (value.is_string()) {
        bool ok = false;
        const double parsed = jsonText(value).trimmed().toDouble(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}
} // namespace

QString valueForLog(const ResultMap &value) {
    QString text = utf8ToQString(value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace));
    constexpr int kMax = 80;
    if (text.size() > kMax)
        text = text.left(kMax) + QStringLiteral("...");
    return text;
}

std::optional<int> wholePercentage(const ResultMap &ycl) {
    const std::optional<double> value = numberValue(ycl);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    const double whole = std::trunc(*value);
    if (whole < double(INT_MIN) || whole > double(INT_MAX))
        return std::nullopt;
    return int(whole);
}

std::optional<int> pieceIndex(const ResultMap &id) {
    if (id.is_boolean())
        return id.get<bool>() ? 1 : 0;
    if (id.is_number_unsigned()) {
        const auto index = id.get<unsigned long long>();
        return index <= unsigned(INT_MAX) ? std::optional<int>(int(index)) : std::nullopt;
    }
    if (id.is_number_integer()) {
        const auto index = id.get<long long>();
        return index >= 0 && index <= INT_MAX ? std::optional<int>(int(index)) : std::nullopt;
    }
    if (id.is_number_float()) {
        const double value = id.get<double>();
        if (value >= 0 && value <= INT_MAX && std::trunc(value) == value)
            return int(value);
        return std::nullopt;
    }
    if (id.is_string()) {
        bool ok = false;
        const int value = jsonText(id).trimmed().toInt(&ok, 10);
        if (ok && value >= 0)
            return value;
    }
    return std::nullopt;
}

} // namespace detection

BackendThread_jiance::BackendThread_jiance(std::shared_ptr<ServiceSession> session, QString content,
                                           std::optional<int> text_num, QObject *parent)
    : CancellableWorker(parent), session(std::move(session)), content(std::move(content)), text_num(text_num),
      relay([this](const ResultMap &map) { emit data(map); }) {}

QStringList BackendThread_jiance::fh_chaifen() const {
    return splitAtPunctuation(content);
}

QStringList BackendThread_jiance::zf_chaifen() const {
    return splitByWidth(content, text_num.value_or(0));
}

void BackendThread_jiance::work() {
    // Also on a failure: the maps of the pieces rated before it still arrive, before `finished`.
    const ResultRelay::FlushOnReturn flushAtEnd(relay);
    if (!session) {
        relay.push(ResultMap{{"code", 400}});
        return;
    }
    const QStringList pieces = text_num ? zf_chaifen() : fh_chaifen();
    const int n = int(pieces.size());
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        if (cancelled())
            break;
        const ServiceReply reply = endpoints::detectPiece(*session, pieces.at(i), i);
        if (reply.status == 500)
            continue;
        ResultMap map = readJsonObject(reply);
        const auto ycl = map.find("ycl");
        if (ycl == map.end())
            throw std::runtime_error("detection reply for piece " + std::to_string(i) + " without ycl");
        const std::optional<int> percentage = detection::wholePercentage(*ycl);
        if (!percentage) {
            appendErrorLog(
                workerRecord(QStringLiteral("detection reply for piece %1: ycl %2 is not a usable number")
                                 .arg(i)
                                 .arg(detection::valueForLog(*ycl))));
            continue;
        }
        // A stray id would size the table to it, so only the run's own indices may name a
        // row; the piece is still rated and counts in the score, only its row is left out.
        const auto id = map.find("id");
        const std::optional<int> index = id == map.end() ? std::nullopt : detection::pieceIndex(*id);
        if (!index || *index >= n) {
            const QString problem =
                id == map.end()
                    ? QStringLiteral("has no id")
                    : QStringLiteral("id %1 is not a piece of this run").arg(detection::valueForLog(*id));
            appendErrorLog(
                workerRecord(QStringLiteral("detection reply for piece %1: %2").arg(i).arg(problem)));
            if (id != map.end())
                map.erase(id);
        }
        map["ycl_jg"] = qstringToUtf8(detection::repeatLabel(*percentage));
        sum += *percentage;
        map["ycd"] = runningScore(sum, n);
        relay.push(std::move(map));
    }
    endpoints::detectionEnd(*session);
    relay.push(ResultMap{{"code", 0}});
}
