#include "function_zh.h"

#include "article_source.h"
#include "endpoints.h"
#include "error_log.h"
#include "failure.h"
#include "splitting.h"
#include "text_file.h"
#include "utf8.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <exception>
#include <utility>

namespace function_zh {

namespace {
ResultMap failureMap(int code, const QString &msg) {
    ResultMap map = ResultMap::object();
    map["code"] = code;
    map["msg"] = qstringToUtf8(msg);
    return map;
}
} // namespace

ResultMap requestMap(const QString &aitd, const QString &content) {
    ResultMap map = ResultMap::object();
    map["title"] = "";
    // The literal writer escapes a lone surrogate in the article; plain UTF-8 would make it "?".
    map["aitd"] = qstringToWtf8(aitd);
    map["content"] = qstringToWtf8(content);
    return map;
}

ConversionResult get_zhuanhuan_data(ServiceClient &client, const ResultMap &dict_data, const QString &wzpb,
                                    const QString &bltp, const QString &qcbq, const QString &type_msg,
                                    RequestLimits limits) {
    ConversionResult result;
    try {
        result.reply = endpoints::conversion(client, dict_data, wzpb, bltp, qcbq, type_msg, limits);
    } catch (const ReadTimeoutError &) {
        result.marker = kTimeoutMarker;
    }
    return result;
}

ConversionResult get_zhuanhuan_data(const std::shared_ptr<ServiceSession> &session,
                                    const ResultMap &dict_data, const QString &wzpb, const QString &bltp,
                                    const QString &qcbq, const QString &type_msg, RequestLimits limits) {
    if (session)
        return get_zhuanhuan_data(*session, dict_data, wzpb, bltp, qcbq, type_msg, limits);
    PlainClient plain;
    return get_zhuanhuan_data(plain, dict_data, wzpb, bltp, qcbq, type_msg, limits);
}

BackendThread::BackendThread(std::shared_ptr<ServiceSession> session, ResultMap dict_data,
                             QString option_data4, QString option_data9, QString option_data10,
                             RequestLimits limits, QObject *parent)
    : Worker(parent), session(std::move(session)), dict_data(std::move(dict_data)),
      option_data4(std::move(option_data4)), option_data9(std::move(option_data9)),
      option_data10(std::move(option_data10)), limits(limits) {}

void BackendThread::work() {
    ConversionResult result;
    try {
        result = get_zhuanhuan_data(session, dict_data, option_data4, option_data9, option_data10,
                                    endpoints::kSingleMode, limits);
    } catch (...) {
        // At quit the request fails on purpose; the worker base keeps quiet about it.
        if (requestsAborted())
            throw;
        appendErrorLog(workerRecord(failureText(std::current_exception())));
        emit data(failureMap(500, QStringLiteral("转换失败")));
        return;
    }
    if (result.timedOut()) {
        emit data(failureMap(304, QStringLiteral("转换超时")));
        return;
    }
    if (result.reply.status == 500) {
        emit data(failureMap(500, QStringLiteral("服务器内部错误")));
        return;
    }
    ResultMap map;
    try {
        map = readJsonObject(result.reply);
    } catch (const NotJsonError &) {
        emit data(failureMap(500, QStringLiteral("转换失败")));
        return;
    }
    if (!map.is_object()) {
        emit data(failureMap(500, QStringLiteral("转换失败")));
        return;
    }
    emit data(map);
}

} // namespace function_zh

// ---- batch conversion ---------------------------------------------------------------------

namespace function_zh {

namespace {
constexpr qsizetype kMaxArticleCodePoints = 5000;

// A value of the reply that the batch run reads; a missing or mistyped one fails the file.
QString replyText(const ResultMap &map, const char *key, const char *context) {
    const auto value = map.find(key);
    if (value == map.end() || !value->is_string())
        throw std::runtime_error(std::string("conversion reply without ") + context);
    return jsonText(*value);
}
} // namespace

QString checkedState(const OriginalityRecord &record, double minimum) {
    QString state =
        kStateConverted + QStringLiteral(" · 原创度 ") + scoreText(record.score) + QLatin1Char('%');
    if (!record.met)
        state += QStringLiteral("，未达到 %1%").arg(qRound(minimum));
    return state;
}

DuplicateCheck duibi_txt(const QStringList &paths, const QString &folder, Qt::CaseSensitivity sensitivity) {
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir() || !info.isReadable())
        throw FolderUnreadableError("cannot list the output folder " + folder.toStdString());
    QStringList existing;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString &entry : entries)
        if (entry.endsWith(QLatin1String(".txt"), sensitivity))
            existing.append(entry);
    DuplicateCheck check;
    QStringList titles;
    for (const QString &path : paths)
        titles.append(fileTitle(path));
    // A document's result is a ".txt" file of its own name.
    for (const QString &title : titles)
        if (existing.contains(resultFileName(title), sensitivity))
            check.flag = 1;
    // Whole paths, not the first file's folder + title: a retry can span several folders.
    if (check.flag == 1)
        for (qsizetype i = 0; i < paths.size(); ++i)
            if (!existing.contains(resultFileName(titles.at(i)), sensitivity))
                check.remaining.append(paths.at(i));
    return check;
}

BackendThread_piliang::BackendThread_piliang(std::shared_ptr<ServiceSession> session, QString aitd,
                                             QString option_data5, QString option_data11,
                                             QString option_data12, QStringList y_list_data, QString n_dir,
                                             RequestLimits limits, QObject *parent)
    : CancellableWorker(parent), session(std::move(session)), aitd(std::move(aitd)),
      option_data5(std::move(option_data5)), option_data11(std::move(option_data11)),
      option_data12(std::move(option_data12)), y_list_data(std::move(y_list_data)), n_dir(std::move(n_dir)),
      limits(limits) {}

void BackendThread_piliang::setOriginalityCheck(const rewriting::LoopSettings &settings) {
    check = settings;
    check->choice = {aitd, option_data5, option_data11, option_data12, endpoints::kBatchMode};
}

QString BackendThread_piliang::manifestLost() const {
    std::lock_guard<std::mutex> guard(lostLock);
    return lostReason;
}

void BackendThread_piliang::loseManifest(const QString &error) {
    appendErrorLog(workerRecord(error));
    recorder.reset();
    std::lock_guard<std::mutex> guard(lostLock);
    lostReason = error;
}

void BackendThread_piliang::work() {
    if (recorder) {
        QString error;
        if (!recorder->begin(&error))
            loseManifest(error);
    }
    // Without a login the run keeps one plain client: a new one per file would load
    // the trusted certificates and shake hands again for every file.
    std::unique_ptr<PlainClient> plain;
    if (!session)
        plain = std::make_unique<PlainClient>();
    ServiceClient &client = session ? static_cast<ServiceClient &>(*session) : *plain;
    const qsizetype count = y_list_data.size();
    const double step = 100.0 / double(count);
    // Summed as one file follows another, so that every run reports the same figures.
    QList<double> progress;
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        progress.append(sum += step);

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::optional<FileOutcome>> outcomes;
    outcomes.resize(size_t(count));
    qsizetype taken = 0;   // files handed to a request thread
    qsizetype written = 0; // files the writer has finished with
    bool stopped = false;  // no file is handed out any more
    std::exception_ptr escaped;
    const auto stopIfAsked = [&] {
        if (cancelled() || requestsAborted())
            stopped = true;
        return stopped;
    };
    // A request thread takes the next file only while the writer is at most
    // kWriterBacklog files behind the requests in flight, which bounds what waits in
    // memory for the disk.
    const int inFlight = int(std::min<qsizetype>(parallel, std::max<qsizetype>(count, 1)));
    const auto requester = [&] {
        std::unique_lock<std::mutex> guard(lock);
        try {
            for (;;) {
                changed.wait(guard, [&] {
                    return stopIfAsked() || taken >= count || taken < written + inFlight + kWriterBacklog;
                });
                if (stopped || taken >= count)
                    break;
                const qsizetype index = taken++;
                guard.unlock();
                QElapsedTimer timer;
                timer.start();
                FileOutcome outcome =
                    convertFile(client, y_list_data.at(index), int(index) + 1, progress.at(index));
                if (outcome.map)
                    (*outcome.map)["ms"] = timer.elapsed();
                guard.lock();
                outcomes[size_t(index)] = std::move(outcome);
                changed.notify_all();
            }
        } catch (...) {
            if (!guard.owns_lock())
                guard.lock();
            if (!escaped)
                escaped = std::current_exception();
            stopped = true;
        }
        changed.notify_all();
    };
    std::vector<std::thread> requesters;
    for (int i = 0; i < inFlight; ++i)
        requesters.emplace_back(requester);
    bool allHandled = true;
    for (qsizetype index = 0; index < count;) {
        std::unique_lock<std::mutex> guard(lock);
        // cancel() wakes nobody: look at the flag again now and then.
        while (!outcomes[size_t(index)] && !(stopIfAsked() && index >= taken) && !escaped)
            changed.wait_for(guard, std::chrono::milliseconds(50));
        if (!outcomes[size_t(index)]) {
            allHandled = false;
            break;
        }
        // This file and every later one already handled: their manifest lines share one
        // flush, so a slow disk costs less the further it falls behind.
        std::vector<std::pair<int, FileOutcome>> group;
        while (index < count && outcomes[size_t(index)]) {
            group.emplace_back(int(index), std::move(*outcomes[size_t(index)]));
            outcomes[size_t(index)].reset();
            ++index;
        }
        guard.unlock();
        // Results already paid for are written even at quit; only the reports stop.
        deliver(group);
        guard.lock();
        written = index;
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stopped = true;
    }
    changed.notify_all();
    for (std::thread &thread : requesters)
        thread.join();
    if (escaped)
        std::rethrow_exception(escaped);
    if (allHandled && !cancelled() && recorder) {
        QString error;
        if (!recorder->end(&error))
            loseManifest(error);
    }
    if (requestsAborted())
        return;
    emit data(failureMap(0, kBatchEndMessage));
}

QString BackendThread_piliang::settle(FileOutcome &outcome, int index) {
    const QString title = fileTitle(y_list_data.at(index));
    if (!outcome.errorRecord.isEmpty())
        appendErrorLog(outcome.errorRecord);
    QString output;
    QString error;
    // A text file's copy is its decoded text, a document's its own bytes.
    const auto failureCopy = [&] {
        if (writeSourceFailureCopy(n_dir, title, outcome.source, &error))
            return joinPath(failureFolderPath(n_dir), title);
        // The report still goes out: the file failed either way, and the log says why.
        appendErrorLog(workerRecord(error));
        return QString();
    };
    // A result or copy that cannot be written fails the file as a failed request does.
    const auto failWrite = [&] {
        appendErrorLog(workerRecord(error));
        outcome.outcome = BatchOutcome::Failed;
        outcome.map = failureMap(500, kStateFailed);
        (*outcome.map)["title"] = qstringToUtf8(title);
        (*outcome.map)["y_content"] = qstringToUtf8(outcome.source.text);
        (*outcome.map)["n_dir"] = qstringToUtf8(n_dir);
        output = failureCopy();
    };
    const bool fileReport = outcome.map && jsonKeyEquals(*outcome.map, "code", 100);
    switch (outcome.write) {
    case FileOutcome::Write::Nothing:
        break;
    case FileOutcome::Write::Result:
        if (saveTextFile(joinPath(n_dir, resultFileName(title)), outcome.text, &error))
            output = joinPath(n_dir, resultFileName(title));
        else
            failWrite();
        break;
    case FileOutcome::Write::FailureCopy:
        if (!fileReport)
            output = failureCopy();
        else if (writeSourceFailureCopy(n_dir, title, outcome.source, &error))
            output = joinPath(failureFolderPath(n_dir), title);
        else
            failWrite();
        break;
    }
    if (outcome.map) {
        ResultMap &map = *outcome.map;
        map["outcome"] = outcome.outcome == BatchOutcome::Converted ? "converted" : "failed";
        if (outcome.outcome == BatchOutcome::Failed && !output.isEmpty())
            map["copied"] = true;
        if (outcome.outcome == BatchOutcome::Converted && outcome.originality) {
            map["score"] = outcome.originality->score;
            map["rounds"] = outcome.originality->rounds;
            map["met"] = outcome.originality->met;
        }
    }
    return output;
}

void BackendThread_piliang::deliver(std::vector<std::pair<int, FileOutcome>> &group) {
    QVector<BatchRunRecorder::FileRecord> records;
    for (auto &[index, outcome] : group) {
        const QString output = settle(outcome, index);
        // At quit a file may end with nothing to report: then there is nothing to record.
        if (!outcome.map)
            continue;
        const ResultMap &map = *outcome.map;
        records.append({index, outcome.outcome, jsonText(map.contains("state") ? map["state"] : map["msg"]),
                        output,
                        outcome.outcome == BatchOutcome::Converted ? outcome.originality : std::nullopt});
    }
    // Every file of the group is on disk before any of its lines is written.
    if (recorder) {
        QString error;
        if (!recorder->record(records, &error))
            loseManifest(error);
    }
    if (requestsAborted())
        return;
    for (const auto &[index, outcome] : group)
        if (outcome.map)
            emit data(*outcome.map);
}

BackendThread_piliang::FileOutcome
BackendThread_piliang::checkedOutcome(ServiceClient &client, const QString &converted,
                                      const ArticleSource &source,
                                      const std::function<FileOutcome(const QString &)> &fileReport) const {
    rewriting::LoopResult checked;
    try {
        const auto quitting = [this] { return requestsAborted(); };
        // The loop rates anew whatever its rewrites wrote, so its last figure is the final
        // text's own: a file that has reached the minimum is not checked again.
        checked = rewriting::improveOriginality(client, converted, *check, quitting);
    } catch (...) {
        if (requestsAborted())
            return {};
        // The points for the conversion are spent, but a result nobody checked is not
        // what this run promised: the file fails, and a retry converts it again.
        FileOutcome outcome = fileReport(kStateCheckFailed);
        outcome.write = FileOutcome::Write::FailureCopy;
        outcome.source = source;
        outcome.errorRecord = workerRecord(failureText(std::current_exception()));
        return outcome;
    }
    if (checked.stopped)
        return {};
    const OriginalityRecord record{checked.score, checked.rounds, checked.met};
    FileOutcome outcome = fileReport(checkedState(record, check->minimum));
    outcome.write = FileOutcome::Write::Result;
    outcome.text = checked.text;
    outcome.source = source;
    outcome.outcome = BatchOutcome::Converted;
    outcome.originality = record;
    return outcome;
}

BackendThread_piliang::FileOutcome BackendThread_piliang::convertFile(ServiceClient &client,
                                                                      const QString &path, int number,
                                                                      double progress) const {
    const QString title = fileTitle(path);
    const auto fileReport = [&](const QString &state) {
        ResultMap map = ResultMap::object();
        map["code"] = 100;
        map["title"] = qstringToUtf8(title);
        map["file_num"] = number;
        map["jindu"] = progress;
        map["state"] = qstringToUtf8(state);
        FileOutcome outcome;
        outcome.map = map;
        return outcome;
    };
    const ArticleSource source = readArticleSource(path);
    switch (source.status) {
    case ArticleSource::Status::Unreadable:
    case ArticleSource::Status::Undecodable:
        return fileReport(kStateUnreadable);
    case ArticleSource::Status::TooLarge:
        return fileReport(kStateTooLong);
    case ArticleSource::Status::Refused:
        return fileReport(source.refusal);
    case ArticleSource::Status::Read:
        break;
    }
    const QString &text = source.text;
    if (codePointCount(text) > kMaxArticleCodePoints)
        return fileReport(kStateTooLong);
    const auto failureReport = [&](const QString &msg) {
        ResultMap map = failureMap(500, msg);
        map["title"] = qstringToUtf8(title);
        map["y_content"] = qstringToUtf8(text);
        map["n_dir"] = qstringToUtf8(n_dir);
        FileOutcome outcome;
        outcome.write = FileOutcome::Write::FailureCopy;
        outcome.source = source;
        outcome.map = map;
        return outcome;
    };
    try {
        const ConversionResult result =
            get_zhuanhuan_data(client, requestMap(aitd, text), option_data5, option_data11, option_data12,
                               endpoints::kBatchMode, limits);
        if (result.timedOut())
            return fileReport(kStateTimedOut);
        if (result.reply.status == 500)
            return failureReport(QStringLiteral("服务器内部错误"));
        const ResultMap reply = readJsonObject(result.reply);
        if (!reply.is_object() || !reply.contains("code"))
            throw std::runtime_error("conversion reply without code");
        if (jsonKeyEquals(reply, "code", 200)) {
            const auto content = reply.find("data");
            if (content == reply.end() || !content->is_object())
                throw std::runtime_error("conversion reply with code 200 but without data");
            const QString converted = replyText(*content, "n_content", "data.n_content");
            if (check && session)
                return checkedOutcome(client, converted, source, fileReport);
            FileOutcome outcome = fileReport(kStateConverted);
            outcome.write = FileOutcome::Write::Result;
            outcome.text = converted;
            outcome.source = source;
            outcome.outcome = BatchOutcome::Converted;
            return outcome;
        }
        FileOutcome outcome =
            fileReport(jsonKeyEquals(reply, "code", 405) || jsonKeyEquals(reply, "code", 406)
                           ? replyText(reply, "msg", "msg")
                           : kStateFailed);
        outcome.write = FileOutcome::Write::FailureCopy;
        outcome.source = source;
        return outcome;
    } catch (...) {
        if (requestsAborted())
            return {};
        FileOutcome outcome = failureReport(kStateFailed);
        outcome.errorRecord = workerRecord(failureText(std::current_exception()));
        return outcome;
    }
}

} // namespace function_zh
