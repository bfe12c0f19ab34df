#include "detect_command.h"

#include "article_source.h"
#include "batch_files.h"
#include "command_login.h"
#include "command_wait.h"
#include "detection_report.h"
#include "error_log.h"
#include "failure.h"
#include "function_jiance.h"
#include "function_zh.h"
#include "splitting.h"
#include "stop_signal.h"
#include "utf8.h"
#include "worker.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <mutex>
#include <stdexcept>

namespace {
const QString kEmptyState = QStringLiteral("内容为空");
const QString kNothingRatedState = QStringLiteral("没有一段得到评分 (no piece was rated)");

QString csvField(const QString &text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// What the worker's failure handler heard last: a run that fails sends no map to say why.
struct HeardFailure {
    std::mutex lock;
    QString text;
};
HeardFailure &heardFailure() {
    static HeardFailure heard;
    return heard;
}

struct Rating {
    bool ended = false; // the worker sent its end map
    std::optional<double> score;
    DetectionReport report;
    // Every rated piece by its label, also one whose reply named no row.
    int light = 0;
    int medium = 0;
    int heavy = 0;
};

// One run of the detection page's worker over `text`, read as the page reads its maps:
// only a rated piece (code 200) moves the score and fills a row.
Rating rateText(const std::shared_ptr<ServiceSession> &session, const QString &text,
                const std::optional<int> &width, const std::function<void()> &onStop) {
    Rating rating;
    rating.report = DetectionReport{QDateTime::currentDateTime(), text, width, 0, {}};
    auto *worker = new BackendThread_jiance(session, text, width);
    QEventLoop loop;
    QObject::connect(worker, &Worker::data, &loop, [&](const ResultMap &map) {
        if (!map.is_object())
            return;
        if (!map.contains("ycd")) {
            if (jsonKeyEquals(map, "code", 0))
                rating.ended = true;
            return;
        }
        if (!jsonKeyEquals(map, "code", 200))
            return;
        rating.score = map.at("ycd").get<double>();
        rating.report.score = *rating.score;
        const QString label = jsonText(map.value("ycl_jg", ResultMap()));
        if (label == detection::kLightRepeat)
            ++rating.light;
        else if (label == detection::kMediumRepeat)
            ++rating.medium;
        else
            ++rating.heavy;
        const std::optional<int> index = detection::pieceIndex(map.value("id", ResultMap()));
        const auto keyword = map.find("keyword");
        if (!index || keyword == map.end() || !keyword->is_string())
            return;
        rating.report.rows[*index] = DetectionReportRow{
            jsonText(*keyword), detection::wholePercentage(map.value("ycl", ResultMap())), label};
    });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    startWorker(worker);
    // A stop lets the file in flight finish, so that every score written is a whole run's.
    runWatchingStop(loop, onStop);
    return rating;
}

DetectScore scoreOf(const QString &file, const Rating &rating, int pieces) {
    DetectScore score;
    score.file = file;
    score.score = rating.score;
    score.pieces = pieces;
    score.light = rating.light;
    score.medium = rating.medium;
    score.heavy = rating.heavy;
    score.skipped = pieces - rating.light - rating.medium - rating.heavy;
    return score;
}

QString ratedState(const DetectScore &score) {
    return QStringLiteral("%1%  (%2 段：少量重复 %3，中等重复 %4，严重重复 %5，未评分 %6)")
        .arg(scoreText(*score.score))
        .arg(score.pieces)
        .arg(score.light)
        .arg(score.medium)
        .arg(score.heavy)
        .arg(score.skipped);
}

int usageError(CommandOutput &out, const QString &message) {
    out.complain(message);
    out.complain(QStringLiteral("用 moxuai --detect --help 查看用法 (see moxuai --detect --help)"));
    return kBatchBadUsage;
}

// A source that one of the run's own files would replace.
std::optional<QString> sourceAmongOutputs(const QStringList &sources, const QString &folder) {
    QStringList outputs{joinPath(folder, kScoresFileName)};
    for (const QString &source : sources)
        outputs << joinPath(folder, fileTitle(source) + QStringLiteral(".html"));
    for (const QString &source : sources)
        for (const QString &output : qAsConst(outputs))
            if (QString::compare(QFileInfo(source).absoluteFilePath(), QFileInfo(output).absoluteFilePath(),
                                 fileNameCaseSensitivity()) == 0)
                return source;
    return std::nullopt;
}
} // namespace

QByteArray scoresCsv(const QList<DetectScore> &rows) {
    QString csv = QStringLiteral("file,score,pieces,少量重复,中等重复,严重重复,skipped\n");
    for (const DetectScore &row : rows) {
        csv += csvField(row.file);
        if (row.score)
            csv += QStringLiteral(",%1,%2,%3,%4,%5,%6")
                       .arg(scoreText(*row.score))
                       .arg(row.pieces)
                       .arg(row.light)
                       .arg(row.medium)
                       .arg(row.heavy)
                       .arg(row.skipped);
        else
            csv += QStringLiteral(",,,,,,");
        csv += QLatin1Char('\n');
    }
    return QByteArray::fromStdString(qstringToUtf8(csv));
}

int runDetectCommand(const BatchCommand &command, CommandOutput &out) {
    QString error;
    const std::optional<QStringList> sources = collectBatchSources(command.inputs, &error);
    if (!sources)
        return usageError(out, error);
    const QStringList files = *sources;
    if (files.isEmpty())
        return usageError(out, QStringLiteral("没有可检测的文章 (no .txt or .docx files to rate)"));
    if (const std::optional<QString> clash = titleClash(files))
        return usageError(
            out, QStringLiteral("有两篇文章同名，报告会互相覆盖 (two sources share a title): ") + *clash);
    const QString folder = QFileInfo(command.out).absoluteFilePath();
    if (const std::optional<QString> source = sourceAmongOutputs(files, folder))
        return usageError(out, QStringLiteral("原文章会被检测结果覆盖 (a source would be overwritten): ") +
                                   QDir::toNativeSeparators(*source));
    if (!QDir().mkpath(folder))
        return usageError(out, QStringLiteral("输出目录无法创建 (cannot create the output folder): ") +
                                   command.out);

    const CommandLogin login = commandLineLogin(command, out);
    if (const int status = loginExitStatus(login.result))
        return status;
    if (!login.session)
        return usageError(out, QStringLiteral("原创检测需要登录：加 --user 用户名，或在窗口中登录并记住密码 "
                                              "(detection needs a login: give --user, or remember a login)"));
    if (stopRequested())
        return kStoppedStatus;

    setFailureHandler([](const QString &, const QString &text, const QString &) {
        appendErrorLog(handlerRecord(text, QDateTime::currentDateTime()));
        std::lock_guard<std::mutex> guard(heardFailure().lock);
        heardFailure().text = text;
    });
    const QString scoresPath = joinPath(folder, kScoresFileName);
    QList<DetectScore> rows;
    bool scoresWritten = true;
    const auto writeScores = [&] {
        // Rewritten whole after each file: a run cut short leaves the rows of the files it finished.
        if (saveFileAtomically(scoresPath, scoresCsv(rows)))
            return;
        if (scoresWritten)
            out.complain(QStringLiteral("无法写入 (cannot write) ") + QDir::toNativeSeparators(scoresPath));
        scoresWritten = false;
    };
    writeScores();

    out.say(QStringLiteral("开始检测 %1 篇文章，输出到 %2")
                .arg(files.size())
                .arg(QDir::toNativeSeparators(folder)));
    QElapsedTimer timer;
    timer.start();
    int done = 0;
    int failed = 0;
    bool stopped = false;
    const auto onStop = [&] {
        stopped = true;
        out.say(QStringLiteral("正在停止：当前文章检测完成后退出；再按一次 Ctrl-C 立即退出 "
                               "(stopping after the file in flight; a second Ctrl-C ends at once)"));
    };
    const auto progress = [&] {
        out.progress(batchProgressLine(done, int(files.size()), failed, timer.elapsed()));
    };
    progress();
    for (const QString &file : files) {
        if (stopRequested()) {
            if (!stopped)
                onStop();
            break;
        }
        QElapsedTimer fileTimer;
        fileTimer.start();
        const QString title = fileTitle(file);
        QString state;
        QString report;
        DetectScore score;
        score.file = file;
        // Read as a batch reads its sources: a text of any encoding, or a document.
        const ArticleSource source = readArticleSource(file);
        const QString &text = source.text;
        switch (source.status) {
        case ArticleSource::Status::Read:
            if (text.isEmpty())
                state = kEmptyState;
            break;
        case ArticleSource::Status::Unreadable:
        case ArticleSource::Status::Undecodable:
            state = function_zh::kStateUnreadable;
            break;
        case ArticleSource::Status::TooLarge:
            state = function_zh::kStateTooLong;
            break;
        case ArticleSource::Status::Refused:
            state = source.refusal;
            break;
        }
        if (state.isEmpty()) {
            {
                std::lock_guard<std::mutex> guard(heardFailure().lock);
                heardFailure().text.clear();
            }
            const Rating rating = rateText(login.session, text, command.width, onStop);
            const int pieces = int(command.width ? splitByWidth(text, *command.width).size()
                                                 : splitAtPunctuation(text).size());
            if (!rating.ended) {
                std::lock_guard<std::mutex> guard(heardFailure().lock);
                state =
                    QStringLiteral("检测失败 (the rating failed)") +
                    (heardFailure().text.isEmpty() ? QString() : QStringLiteral(": ") + heardFailure().text);
            } else if (!rating.score) {
                state = kNothingRatedState;
            } else {
                score = scoreOf(file, rating, pieces);
                report = joinPath(folder, title + QStringLiteral(".html"));
                if (!saveFileAtomically(report, QByteArray::fromStdString(
                                                    qstringToUtf8(detectionReportHtml(rating.report))))) {
                    state = QStringLiteral("报告无法写入 (cannot write the report)");
                    score = DetectScore();
                    score.file = file;
                    report.clear();
                } else {
                    state = ratedState(score);
                }
            }
        }
        ++done;
        if (!score.score)
            ++failed;
        rows << score;
        writeScores();
        ResultMap object = ResultMap::object();
        object["index"] = done;
        object["source"] = qstringToUtf8(file);
        object["title"] = qstringToUtf8(title);
        object["outcome"] = score.score ? "rated" : "failed";
        object["state"] = qstringToUtf8(state);
        object["output"] = jsonPath(report);
        object["failure_copy"] = nullptr;
        object["ms"] = fileTimer.elapsed();
        object["score"] = score.score ? ResultMap(*score.score) : ResultMap();
        object["pieces"] = score.score ? ResultMap(score.pieces) : ResultMap();
        object["rated"] = score.score ? ResultMap(score.pieces - score.skipped) : ResultMap();
        out.object(object);
        const QString line =
            QStringLiteral("[%1/%2] %3    |  %4").arg(done).arg(files.size()).arg(title, state);
        if (!out.terminal() || !score.score)
            out.say(line);
        progress();
    }
    setFailureHandler(nullptr);

    out.endProgress();
    const int notSent = int(files.size()) - done;
    out.say(QStringLiteral("%1：检测成功 %2 篇，失败 %3 篇%4，共用时 %5")
                .arg(stopped ? QStringLiteral("检测已停止") : QStringLiteral("原创检测完成"))
                .arg(done - failed)
                .arg(failed)
                .arg(stopped ? QStringLiteral("，未检测 %1 篇").arg(notSent) : QString())
                .arg(clockText(timer.elapsed() / 1000)));
    out.say(QStringLiteral("评分已写入 ") + QDir::toNativeSeparators(scoresPath));
    ResultMap summary = ResultMap::object();
    summary["summary"] = true;
    summary["total"] = files.size();
    summary["rated"] = done - failed;
    summary["failed"] = failed;
    summary["not_sent"] = notSent;
    summary["stopped"] = stopped;
    summary["ms"] = timer.elapsed();
    out.object(summary);
    if (stopped)
        return kStoppedStatus;
    return failed == 0 && scoresWritten ? kBatchAllConverted : kBatchSomeFailed;
}
