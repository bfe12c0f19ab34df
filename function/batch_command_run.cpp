#include "batch_command_run.h"

#include "article_source.h"
#include "batch_files.h"
#include "batch_manifest.h"
#include "command_login.h"
#include "command_wait.h"
#include "error_log.h"
#include "function_zh.h"
#include "settings.h"
#include "stop_signal.h"
#include "utf8.h"
#include "worker.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <memory>
#include <optional>

namespace {
const QString kSkippedState = QStringLiteral("已转换，本次跳过");

QString option(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("False");
}

ResultMap fileObject(int index, const QString &source, const char *outcome, const QString &state,
                     const QString &output, const QString &failureCopy, qint64 ms) {
    ResultMap object = ResultMap::object();
    object["index"] = index;
    object["source"] = qstringToUtf8(source);
    object["title"] = qstringToUtf8(fileTitle(source));
    object["outcome"] = outcome;
    object["state"] = qstringToUtf8(state);
    object["output"] = jsonPath(output);
    object["failure_copy"] = jsonPath(failureCopy);
    object["ms"] = ms;
    return object;
}

// The files of a run and where each stands among all the named sources.
struct RunFiles {
    QStringList all;
    QStringList toSend;
    QStringList skipped; // converted before and unchanged since (--resume)
    int indexOf(const QString &file) const { return int(all.indexOf(file)) + 1; }
};

class BatchRun {
public:
    BatchRun(CommandOutput &out, QString folder, const RunFiles &files, std::optional<int> minimum)
        : out(out), folder(std::move(folder)), files(files), minimum(minimum) {}

    // The worker has written and recorded the file before its report comes, so a file a
    // script has seen is one a resume will skip.
    void report(const ResultMap &map) {
        const bool fileReport = jsonKeyEquals(map, "code", 100);
        const bool failureReport = jsonKeyEquals(map, "code", 500);
        if (jsonKeyEquals(map, "code", 0)) {
            ended = true;
            return;
        }
        if (!fileReport && !failureReport)
            return;
        // A failure report names no file: reports come in list order, so it is the next one.
        int position = next;
        if (fileReport && map.contains("file_num") && map["file_num"].is_number_integer())
            position = map["file_num"].get<int>() - 1;
        next = position + 1;
        const QString source = files.toSend.value(position);
        const QString title = jsonText(map["title"]);
        const QString state = jsonText(map[fileReport ? "state" : "msg"]);
        const bool converted = map.contains("outcome") && map["outcome"] == "converted";
        QString copy;
        if (map.contains("copied") && map["copied"] == true) {
            copy = joinPath(failureFolderPath(folder), title);
            ++copies;
        }
        ++done;
        if (!converted)
            ++failed;
        ResultMap object = fileObject(files.indexOf(source), source, converted ? "converted" : "failed",
                                      state, converted ? joinPath(folder, resultFileName(title)) : QString(),
                                      copy, map.value("ms", qint64(0)));
        // A script waiting for original enough articles reads it here rather than from the state text.
        if (converted && map.contains("score")) {
            object["score"] = map["score"];
            object["rounds"] = map["rounds"];
            object["met"] = map["met"];
            ++(map["met"] == true ? met : notMet);
        }
        out.object(object);
        const QString line =
            QStringLiteral("[%1/%2] %3    |  %4").arg(done).arg(files.toSend.size()).arg(title, state);
        // On a terminal a failure stays above the progress line; a success only counts.
        if (!out.terminal() || !converted)
            out.say(line);
        drawProgress();
    }

    void start() {
        timer.start();
        drawProgress();
    }

    void stop() {
        stopped = true;
        out.say(QStringLiteral("正在停止：不再发送新的文章，等待已发送的完成；再按一次 Ctrl-C 立即退出 "
                               "(stopping: the files in flight finish; a second Ctrl-C ends at once)"));
        drawProgress();
    }

    void finish() {
        out.endProgress();
        const int converted = done - failed;
        const int notSent = int(files.toSend.size()) - done;
        if (stopped) {
            out.say(
                QStringLiteral("转换已停止：转换成功 %1 篇，失败 %2 篇，跳过 %3 篇，未发送 %4 篇，共用时 %5")
                    .arg(converted)
                    .arg(failed)
                    .arg(files.skipped.size())
                    .arg(notSent)
                    .arg(clockText(timer.elapsed() / 1000)));
            if (notSent > 0)
                out.say(QStringLiteral(
                    "加 --resume 再运行可继续转换未发送的文章 (give --resume to send the rest)"));
        } else {
            out.say(QStringLiteral("%1：转换成功 %2 篇，失败 %3 篇，跳过 %4 篇，共用时 %5")
                        .arg(ended ? function_zh::kBatchEndMessage : QStringLiteral("转换中断"))
                        .arg(converted)
                        .arg(failed)
                        .arg(files.skipped.size())
                        .arg(clockText(timer.elapsed() / 1000)));
        }
        if (minimum)
            out.say(
                QStringLiteral("原创度达到 %1% 的 %2 篇，未达到的 %3 篇 (%2 reached the minimum, %3 did not)")
                    .arg(*minimum)
                    .arg(met)
                    .arg(notMet));
        if (copies > 0)
            out.say(QStringLiteral("%1 篇失败的文章已复制到 %2")
                        .arg(copies)
                        .arg(QDir::toNativeSeparators(failureFolderPath(folder))));
        ResultMap summary = ResultMap::object();
        summary["summary"] = true;
        summary["total"] = files.all.size();
        summary["converted"] = converted;
        summary["failed"] = failed;
        summary["skipped"] = files.skipped.size();
        summary["not_sent"] = notSent;
        summary["stopped"] = stopped;
        if (minimum) {
            summary["met"] = met;
            summary["not_met"] = notMet;
        }
        summary["ms"] = timer.elapsed();
        out.object(summary);
    }

    int exitStatus() const {
        if (stopped)
            return kStoppedStatus;
        return failed == 0 && done == files.toSend.size() ? kBatchAllConverted : kBatchSomeFailed;
    }

private:
    void drawProgress() {
        out.progress(batchProgressLine(done, files.toSend.size(), failed, timer.elapsed()));
    }

    CommandOutput &out;
    const QString folder;
    const RunFiles &files;
    const std::optional<int> minimum; // set when each result is checked for originality
    QElapsedTimer timer;
    int next = 0; // position in files.toSend of the outcome that comes next
    int done = 0;
    int failed = 0;
    bool ended = false;
    int copies = 0;
    int met = 0;
    int notMet = 0;
    bool stopped = false;
};

int usageError(CommandOutput &out, const QString &message) {
    out.complain(message);
    out.complain(QStringLiteral("用 moxuai --batch --help 查看用法 (see moxuai --batch --help)"));
    return kBatchBadUsage;
}

// What the run would send and skip, and what that costs; nothing is sent.
int dryRun(const RunFiles &files, const ManifestState &manifest, const CommandLogin &login,
           CommandOutput &out) {
    out.say(QStringLiteral("将转换 %1 篇文章 (would send %1):").arg(files.toSend.size()));
    for (const QString &file : files.toSend) {
        out.say(QStringLiteral("  [%1] %2").arg(files.indexOf(file)).arg(QDir::toNativeSeparators(file)));
        out.object(fileObject(files.indexOf(file), file, "pending", QStringLiteral("将转换"), QString(),
                              QString(), 0));
    }
    if (!files.skipped.isEmpty())
        out.say(QStringLiteral("上次已转换，将跳过 %1 篇 (converted before, would be skipped):")
                    .arg(files.skipped.size()));
    for (const QString &file : files.skipped) {
        out.say(QStringLiteral("  [%1] %2").arg(files.indexOf(file)).arg(QDir::toNativeSeparators(file)));
        out.object(fileObject(files.indexOf(file), file, "skipped", kSkippedState,
                              manifest.latest.value(file).output, QString(), 0));
    }
    const int needed = int(files.toSend.size());
    ResultMap summary = ResultMap::object();
    summary["summary"] = true;
    summary["dry_run"] = true;
    summary["total"] = files.all.size();
    summary["to_send"] = needed;
    summary["skipped"] = files.skipped.size();
    summary["points_needed"] = needed;
    summary["points"] = nullptr;
    if (login.result == CommandLogin::Result::LoggedIn) {
        const QString points = jsonText(login.summary.value("userjf", ResultMap()));
        out.say(QStringLiteral("预计消耗 %1 积分（每篇1积分，以服务器实际扣除为准），可用积分：%2 "
                               "(would take %1 of the account's %2 points)")
                    .arg(needed)
                    .arg(points));
        bool numeric = false;
        const double available = points.trimmed().toDouble(&numeric);
        if (numeric) {
            summary["points"] = available;
            if (available < needed)
                out.complain(QStringLiteral("可用积分不足 (not enough points for this run)"));
        } else {
            summary["points"] = qstringToUtf8(points);
        }
    } else {
        out.say(QStringLiteral("以游客身份转换，不消耗积分；游客每日可转换的篇数有限 "
                               "(a guest run takes no points, but guests have a daily quota)"));
    }
    out.object(summary);
    return kBatchAllConverted;
}
} // namespace

int runBatch(const BatchCommand &command, CommandOutput &out) {
    QString error;
    const std::optional<QStringList> sources = collectBatchSources(command.inputs, &error);
    if (!sources)
        return usageError(out, error);
    RunFiles files;
    files.all = *sources;
    if (files.all.isEmpty())
        return usageError(out, QStringLiteral("没有可转换的文章 (no .txt or .docx files to convert)"));
    // Two sources would write one result file: neither may be lost to the other.
    const QList<ResultNameClash> clashes = resultNameClashes(files.all);
    if (!clashes.isEmpty()) {
        for (const ResultNameClash &clash : clashes) {
            QStringList sources;
            for (const QString &source : clash.sources)
                sources << QDir::toNativeSeparators(source);
            out.complain(QStringLiteral("转换结果同名 (%1): %2")
                             .arg(clash.resultName, sources.join(QStringLiteral(", "))));
        }
        return usageError(
            out, QStringLiteral("同名的文章只能转换其中一篇 (give only one source per result name)"));
    }
    const QString folder = QFileInfo(command.out).absoluteFilePath();
    // A dry run leaves the disk as it is: a folder that is not there yet holds nothing.
    const bool folderThere = QFileInfo(folder).isDir();
    if (!command.dryRun && !QDir().mkpath(folder))
        return usageError(out, QStringLiteral("输出目录无法创建 (cannot create the output folder): ") +
                                   command.out);
    if (const QString inside = firstFileInFolder(files.all, folder); !inside.isEmpty())
        return usageError(
            out, QStringLiteral("输出目录不能是原文章所在的文件夹 (the output folder holds sources): ") +
                     QDir::toNativeSeparators(inside));
    // Listed as the window's duplicate check lists it: a folder it cannot read is refused
    // here, before a login or a request.
    if (folderThere || !command.dryRun) {
        try {
            function_zh::duibi_txt(files.all, folder);
        } catch (const function_zh::FolderUnreadableError &) {
            return usageError(out, QStringLiteral("输出目录无法打开 (cannot read the output folder): ") +
                                       command.out);
        }
    }
    files.toSend = files.all;
    ManifestState manifest;
    if (QFileInfo::exists(manifestPath(folder))) {
        if (command.earlier == BatchCommand::Earlier::Refuse)
            return usageError(
                out, QStringLiteral("输出目录中有上次转换的记录：加 --resume 跳过已转换的文章继续，"
                                    "或加 --restart 全部重新转换 (a manifest is there: give --resume or "
                                    "--restart)"));
        if (command.earlier == BatchCommand::Earlier::Resume) {
            manifest = readManifest(folder);
            files.skipped = alreadyConverted(manifest, files.all, command.minOriginality.has_value());
            for (const QString &file : qAsConst(files.skipped))
                files.toSend.removeOne(file);
        }
    }
    if (files.toSend.isEmpty()) {
        out.say(QStringLiteral("全部 %1 篇文章已转换，无需续传 (nothing left to convert)")
                    .arg(files.skipped.size()));
        return kBatchBadUsage;
    }

    const CommandLogin login = commandLineLogin(command, out);
    if (const int status = loginExitStatus(login.result))
        return status;
    if (!login.session && command.minOriginality)
        return usageError(
            out, QStringLiteral("检测原创度需要登录，请登录后使用 "
                                "(--min-originality needs a login: give --user, or remember a login)"));
    if (!login.session)
        out.say(QStringLiteral("以游客身份转换"));
    if (command.dryRun)
        return dryRun(files, manifest, login, out);
    if (stopRequested())
        return kStoppedStatus;

    for (const QString &file : qAsConst(files.skipped)) {
        out.say(fileTitle(file) + QStringLiteral("    |  ") + kSkippedState);
        out.object(fileObject(files.indexOf(file), file, "skipped", kSkippedState,
                              manifest.latest.value(file).output, QString(), 0));
    }

    out.say(QStringLiteral("开始转换 %1 篇文章，输出到 %2")
                .arg(files.toSend.size())
                .arg(QDir::toNativeSeparators(folder)));
    BatchRun run(out, folder, files, command.minOriginality);
    QPointer<function_zh::BackendThread_piliang> worker = new function_zh::BackendThread_piliang(
        login.session, command.channel, option(command.typeset), option(command.keepImages),
        option(command.stripTags), files.toSend, folder);
    worker->setParallel(command.parallel > 0 ? command.parallel : serviceSettings().batchParallel);
    if (command.minOriginality) {
        rewriting::LoopSettings check;
        check.minimum = *command.minOriginality;
        check.maxRounds = command.maxRounds;
        check.width = kDefaultDetectWidth;
        worker->setOriginalityCheck(check);
    }
    worker->setRecorder(std::make_shared<BatchRunRecorder>(folder, files.toSend, files.skipped));
    QString lostManifest;
    // Read on the worker's thread as it ends, before the worker goes away.
    QObject::connect(
        worker, &QThread::finished, worker,
        [&lostManifest, raw = worker.data()] { lostManifest = raw->manifestLost(); }, Qt::DirectConnection);
    QEventLoop loop;
    QObject::connect(worker, &Worker::data, &loop, [&](const ResultMap &map) { run.report(map); });
    // Queued behind the worker's last map, so every report is counted first.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    run.start();
    startWorker(worker);
    runWatchingStop(loop, [&] {
        // No file is handed out after this; those in flight report and are recorded.
        if (worker)
            worker->cancel();
        run.stop();
    });
    run.finish();
    if (!lostManifest.isEmpty())
        out.complain(QStringLiteral("无法写入转换记录，本次转换不能续传 (%1)").arg(lostManifest));
    return run.exitStatus();
}
