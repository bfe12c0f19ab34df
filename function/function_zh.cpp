#include "function_zh.h"

#include "article_source.h"
#include "endpoints.h"
#include "error_log.h"
#include "failure.h"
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

DuplicateCheck duibi_txt(const QStringList &paths, const QString &folder, Qt::CaseSensitivity sensitivity) {
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir() || !info.isReadable())
        throw FolderUnreadableError("cannot list the output folder " + folder.toStdString());
    const QString first = paths.value(0);
    const QString sourceFolder = first.left(std::max(first.lastIndexOf(QLatin1Char('/')), 0));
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
    if (check.flag == 1)
        for (const QString &title : titles)
            if (!existing.contains(resultFileName(title), sensitivity))
                check.remaining.append(sourceFolder + QLatin1Char('/') + title);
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

void BackendThread_piliang::work() {
    // Without a login the run keeps one plain client: a new one per file would load
    // the trusted certificates and shake hands again for every file.
    std::unique_ptr<PlainClient> plain;
    if (!session)
        plain = std::make_unique<PlainClient>();
    ServiceClient &client = session ? static_cast<ServiceClient &>(*session) : *plain;
    const double step = 100.0 / double(y_list_data.size());
    // Summed as one file follows another, so that every run reports the same figures.
    QList<double> progress;
    double sum = 0;
    for (qsizetype i = 0; i < y_list_data.size(); ++i)
        progress.append(sum += step);
    if (parallel > 1 && y_list_data.size() > 1) {
        workInParallel(client, progress);
    } else {
        for (qsizetype i = 0; i < y_list_data.size(); ++i) {
            if (cancelled())
                break;
            // At quit every request fails at once: nothing is left to report to.
            if (requestsAborted())
                return;
            report(convertTimed(client, y_list_data.at(i), int(i) + 1, progress.at(i)));
        }
    }
    if (requestsAborted())
        return;
    emit data(failureMap(0, kBatchEndMessage));
}

void BackendThread_piliang::report(const FileOutcome &outcome) {
    if (!outcome.errorRecord.isEmpty())
        appendErrorLog(outcome.errorRecord);
    if (outcome.map)
        emit data(*outcome.map);
}

void BackendThread_piliang::workInParallel(ServiceClient &client, const QList<double> &progress) {
    const qsizetype count = y_list_data.size();
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::optional<FileOutcome>> outcomes;
    outcomes.resize(size_t(count));
    qsizetype taken = 0;    // files handed to a helper
    qsizetype reported = 0; // files whose outcome has been emitted
    bool stopped = false;   // no file is handed out any more
    const auto stopIfAsked = [&] {
        if (cancelled() || requestsAborted())
            stopped = true;
        return stopped;
    };
    // A helper takes the next file only while fewer than `parallel` files are taken and
    // not yet reported, so at most that many results wait on disk for their report.
    const auto helper = [&] {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard,
                         [&] { return stopIfAsked() || taken >= count || taken < reported + parallel; });
            if (stopped || taken >= count)
                break;
            const qsizetype index = taken++;
            guard.unlock();
            FileOutcome outcome =
                convertTimed(client, y_list_data.at(index), int(index) + 1, progress.at(index));
            guard.lock();
            outcomes[size_t(index)] = std::move(outcome);
            changed.notify_all();
        }
        changed.notify_all();
    };
    std::vector<std::thread> helpers;
    const int helperCount = int(std::min<qsizetype>(parallel, count));
    for (int i = 0; i < helperCount; ++i)
        helpers.emplace_back(helper);
    for (qsizetype index = 0; index < count; ++index) {
        std::unique_lock<std::mutex> guard(lock);
        // cancel() wakes nobody: look at the flag again now and then.
        while (!outcomes[size_t(index)] && !(stopIfAsked() && index >= taken))
            changed.wait_for(guard, std::chrono::milliseconds(50));
        if (requestsAborted() || !outcomes[size_t(index)])
            break;
        const FileOutcome outcome = std::move(*outcomes[size_t(index)]);
        outcomes[size_t(index)].reset();
        guard.unlock();
        report(outcome);
        guard.lock();
        reported = index + 1;
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        stopped = true;
    }
    changed.notify_all();
    for (std::thread &thread : helpers)
        thread.join();
}

BackendThread_piliang::FileOutcome BackendThread_piliang::convertTimed(ServiceClient &client,
                                                                       const QString &path, int number,
                                                                       double progress) const {
    QElapsedTimer timer;
    timer.start();
    FileOutcome outcome = convertFile(client, path, number, progress);
    if (outcome.map)
        (*outcome.map)["ms"] = timer.elapsed();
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
        return FileOutcome{QString(), map};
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
        FileOutcome outcome{QString(), map};
        QString error;
        if (!receiverWritesFailureCopy(title) && !writeSourceFailureCopy(n_dir, title, source, &error))
            outcome.errorRecord = workerRecord(error);
        return outcome;
    };
    QString state;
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
        QString error;
        if (jsonKeyEquals(reply, "code", 200)) {
            const auto content = reply.find("data");
            if (content == reply.end() || !content->is_object())
                throw std::runtime_error("conversion reply with code 200 but without data");
            if (!saveTextFile(joinPath(n_dir, resultFileName(title)),
                              replyText(*content, "n_content", "data.n_content"), &error))
                throw std::runtime_error(error.toStdString());
            state = kStateConverted;
        } else {
            state = jsonKeyEquals(reply, "code", 405) || jsonKeyEquals(reply, "code", 406)
                        ? replyText(reply, "msg", "msg")
                        : kStateFailed;
            if (!writeSourceFailureCopy(n_dir, title, source, &error))
                throw std::runtime_error(error.toStdString());
        }
    } catch (...) {
        if (requestsAborted())
            return {};
        const QString record = workerRecord(failureText(std::current_exception()));
        FileOutcome outcome = failureReport(kStateFailed);
        outcome.errorRecord = outcome.errorRecord.isEmpty() ? record : record + outcome.errorRecord;
        return outcome;
    }
    return fileReport(state);
}

} // namespace function_zh
