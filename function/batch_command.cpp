#include "batch_command.h"

#include "article_source.h"
#include "batch_files.h"
#include "batch_manifest.h"
#include "console.h"
#include "credential_store.h"
#include "error_log.h"
#include "function_zh.h"
#include "register_login.h"
#include "remembered_login.h"
#include "utf8.h"
#include "worker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
const QStringList kChannels = {QStringLiteral("Ai1"), QStringLiteral("Ai2"), QStringLiteral("Ai3"),
                               QStringLiteral("Ai4"), QStringLiteral("Ai5")};

// A store that waits for an unlock prompt nobody answers must not hold the run.
constexpr int kStoreWaitMs = 10000;
// The login's own requests have the service's limits; this only ends a wait that
// would otherwise outlive a worker that failed without a word.
constexpr int kLoginWaitMs = 300000;

void say(const QString &line) {
    writeConsole(ConsoleStream::Out, (line + QLatin1Char('\n')).toUtf8());
}

void complain(const QString &line) {
    writeConsole(ConsoleStream::Err, (line + QLatin1Char('\n')).toUtf8());
}

QString option(bool on) {
    return on ? QStringLiteral("true") : QStringLiteral("False");
}

QString clock(qint64 seconds) {
    const qint64 hours = seconds / 3600;
    const QString minutesSeconds = QStringLiteral("%1:%2")
                                       .arg((seconds / 60) % 60, hours ? 2 : 1, 10, QLatin1Char('0'))
                                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours ? QString::number(hours) + QLatin1Char(':') + minutesSeconds : minutesSeconds;
}

std::optional<QString> storedPassword(const QString &username) {
    std::optional<QString> password;
    QEventLoop loop;
    QObject context;
    readStoredPassword(username, &context, [&](const StoreAnswer &answer) {
        if (answer.status == StoreStatus::Done)
            password = answer.password;
        else if (answer.status == StoreStatus::Unavailable)
            complain(QStringLiteral("无法读取保存的密码 (cannot read the stored password): ") +
                     answer.errorText);
        loop.quit();
    });
    QTimer::singleShot(kStoreWaitMs, &loop, [&] {
        complain(QStringLiteral("读取保存的密码超时 (the credential store did not answer)"));
        loop.quit();
    });
    loop.exec();
    return password;
}

// The remembered login's session; null for a guest run. False when a remembered login
// was refused or could not be made: spending the guest's quota instead would surprise.
bool rememberedSession(std::shared_ptr<ServiceSession> *session) {
    std::optional<RememberedLogin> remembered;
    try {
        remembered = readRememberedLogin();
    } catch (const RememberedLoginError &e) {
        complain(QStringLiteral("无法读取 userinfo.ini，以游客身份转换 (%1)")
                     .arg(QString::fromStdString(e.what())));
        return true;
    }
    if (!remembered)
        return true;
    const std::optional<QString> password =
        remembered->clearPassword ? remembered->clearPassword : storedPassword(remembered->username);
    if (!password) {
        complain(
            QStringLiteral("没有保存 %1 的密码，以游客身份转换 (no stored password: converting as a guest)")
                .arg(remembered->username));
        return true;
    }
    auto *worker = new BackendThread_login(remembered->username, *password);
    std::optional<ResultMap> reply;
    QEventLoop loop;
    QObject::connect(worker, &Worker::data, &loop, [&](const ResultMap &map) { reply = map; });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(kLoginWaitMs, &loop, &QEventLoop::quit);
    startWorker(worker);
    loop.exec();
    if (reply && jsonKeyEquals(*reply, "validation", 200)) {
        const auto token = reply->find("session");
        if (token != reply->end())
            *session = takeLoginSession(*token);
        if (*session) {
            say(QStringLiteral("已登录：%1").arg(remembered->username));
            return true;
        }
    }
    if (reply && jsonKeyEquals(*reply, "validation", 400))
        complain(
            QStringLiteral("登陆失败，用户名或密码错误 (login refused for %1)").arg(remembered->username));
    else
        complain(QStringLiteral("登陆失败，请稍后重试 (the login could not be made)"));
    return false;
}

class BatchRun {
public:
    BatchRun(QString folder, QStringList files, int skipped)
        : folder(std::move(folder)), files(std::move(files)), skipped(skipped),
          terminal(isTerminal(ConsoleStream::Out)) {}

    void report(const ResultMap &map, BatchRunRecorder *recorder) {
        if (jsonKeyEquals(map, "code", 100)) {
            const QString state = jsonText(map["state"]);
            fileDone(jsonText(map["title"]), state, state != function_zh::kStateConverted);
        } else if (jsonKeyEquals(map, "code", 500)) {
            QString error;
            const QString title = jsonText(map["title"]);
            if (receiverWritesFailureCopy(title) &&
                !writeFailureCopy(jsonText(map["n_dir"]), title, jsonText(map["y_content"]), &error)) {
                appendErrorLog(handlerRecord(error, QDateTime::currentDateTime()));
                complain(error);
            }
            fileDone(jsonText(map["title"]), jsonText(map["msg"]), true);
        } else if (jsonKeyEquals(map, "code", 0)) {
            ended = true;
        }
        if (recorder) {
            QString error;
            if (!recorder->record(map, &error)) {
                appendErrorLog(handlerRecord(error, QDateTime::currentDateTime()));
                complain(QStringLiteral("无法写入转换记录，本次转换不能续传 (%1)").arg(error));
                recorderLost = true;
            }
        }
    }

    void start() {
        timer.start();
        if (terminal)
            drawProgress();
    }

    void finish() {
        if (terminal)
            writeConsole(ConsoleStream::Out, "\n");
        const int converted = done - failed;
        say(QStringLiteral("%1：转换成功 %2 篇，失败 %3 篇，跳过 %4 篇，共用时 %5")
                .arg(ended ? function_zh::kBatchEndMessage : QStringLiteral("转换中断"))
                .arg(converted)
                .arg(failed)
                .arg(skipped)
                .arg(clock(timer.elapsed() / 1000)));
        if (failed > 0)
            say(QStringLiteral("失败的文章已复制到 ") + QDir::toNativeSeparators(failureFolderPath(folder)));
    }

    int exitStatus() const {
        return failed == 0 && done == files.size() ? kBatchAllConverted : kBatchSomeFailed;
    }
    bool recorderBroken() const { return recorderLost; }

private:
    void fileDone(const QString &title, const QString &state, bool failure) {
        ++done;
        if (failure)
            ++failed;
        const QString line =
            QStringLiteral("[%1/%2] %3    |  %4").arg(done).arg(files.size()).arg(title, state);
        if (!terminal) {
            say(line);
            return;
        }
        // A failure stays on the screen above the progress line; a success only counts.
        if (failure)
            writeConsole(ConsoleStream::Out, ("\r\x1b[K" + line + QLatin1Char('\n')).toUtf8());
        drawProgress();
    }

    void drawProgress() {
        writeConsole(ConsoleStream::Out,
                     ("\r\x1b[K" + batchProgressLine(done, files.size(), failed, timer.elapsed())).toUtf8());
    }

    const QString folder;
    const QStringList files;
    const int skipped;
    const bool terminal;
    QElapsedTimer timer;
    int done = 0;
    int failed = 0;
    bool ended = false;
    bool recorderLost = false;
};

int usageError(const QString &message) {
    complain(message);
    complain(QStringLiteral("用 moxuai --batch --help 查看用法 (see moxuai --batch --help)"));
    return kBatchBadUsage;
}

int runBatch(const BatchCommand &command) {
    QString error;
    const std::optional<QStringList> sources = collectBatchSources(command.inputs, &error);
    if (!sources)
        return usageError(error);
    QStringList files = *sources;
    if (files.isEmpty())
        return usageError(QStringLiteral("没有可转换的文章 (no .txt or .docx files to convert)"));
    // Two sources would write one result file: neither may be lost to the other.
    const QList<ResultNameClash> clashes = resultNameClashes(files);
    if (!clashes.isEmpty()) {
        for (const ResultNameClash &clash : clashes) {
            QStringList sources;
            for (const QString &source : clash.sources)
                sources << QDir::toNativeSeparators(source);
            complain(QStringLiteral("转换结果同名 (%1): %2")
                         .arg(clash.resultName, sources.join(QStringLiteral(", "))));
        }
        return usageError(
            QStringLiteral("同名的文章只能转换其中一篇 (give only one source per result name)"));
    }
    const QString folder = QFileInfo(command.out).absoluteFilePath();
    if (!QDir().mkpath(folder))
        return usageError(QStringLiteral("输出目录无法创建 (cannot create the output folder): ") +
                          command.out);
    for (const QString &file : qAsConst(files))
        if (sameFolder(QFileInfo(file).absolutePath(), folder))
            return usageError(
                QStringLiteral("输出目录不能是原文章所在的文件夹 (the output folder holds sources): ") +
                QDir::toNativeSeparators(file));
    // Listed as the window's duplicate check lists it: a folder it cannot read is refused
    // here, before a login or a request.
    try {
        function_zh::duibi_txt(files, folder);
    } catch (const function_zh::FolderUnreadableError &) {
        return usageError(QStringLiteral("输出目录无法打开 (cannot read the output folder): ") + command.out);
    }
    QStringList skippedFiles;
    if (QFileInfo::exists(manifestPath(folder))) {
        if (command.earlier == BatchCommand::Earlier::Refuse)
            return usageError(
                QStringLiteral("输出目录中有上次转换的记录：加 --resume 跳过已转换的文章继续，"
                               "或加 --restart 全部重新转换 (a manifest is there: give --resume or "
                               "--restart)"));
        if (command.earlier == BatchCommand::Earlier::Resume) {
            skippedFiles = alreadyConverted(readManifest(folder), files);
            for (const QString &file : qAsConst(skippedFiles))
                files.removeOne(file);
        }
    }
    if (files.isEmpty()) {
        say(QStringLiteral("全部 %1 篇文章已转换，无需续传 (nothing left to convert)")
                .arg(skippedFiles.size()));
        return kBatchBadUsage;
    }

    std::shared_ptr<ServiceSession> session;
    if (!rememberedSession(&session))
        return kBatchSomeFailed;
    if (!session)
        say(QStringLiteral("以游客身份转换"));

    auto recorder = std::make_unique<BatchRunRecorder>(folder, files);
    if (!recorder->begin(&error)) {
        complain(QStringLiteral("无法写入转换记录，本次转换不能续传 (%1)").arg(error));
        recorder.reset();
    } else {
        for (const QString &file : qAsConst(skippedFiles))
            if (!recorder->recordSkipped(file, &error)) {
                appendErrorLog(handlerRecord(error, QDateTime::currentDateTime()));
                break;
            }
    }
    for (const QString &file : qAsConst(skippedFiles))
        say(fileTitle(file) + QStringLiteral("    |  已转换，本次跳过"));

    say(QStringLiteral("开始转换 %1 篇文章，输出到 %2")
            .arg(files.size())
            .arg(QDir::toNativeSeparators(folder)));
    BatchRun run(folder, files, skippedFiles.size());
    auto *worker = new function_zh::BackendThread_piliang(session, command.channel, option(command.typeset),
                                                          option(command.keepImages),
                                                          option(command.stripTags), files, folder);
    worker->setParallel(command.parallel > 0 ? command.parallel : serviceSettings().batchParallel);
    QEventLoop loop;
    QObject::connect(worker, &Worker::data, &loop, [&](const ResultMap &map) {
        run.report(map, recorder.get());
        if (run.recorderBroken())
            recorder.reset();
    });
    // Queued behind the worker's last map, so every report is counted first.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    run.start();
    startWorker(worker);
    loop.exec();
    run.finish();
    return run.exitStatus();
}
} // namespace

bool isBatchCommandLine(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--batch") == 0)
            return true;
    return false;
}

std::optional<BatchCommand> parseBatchCommand(const QStringList &arguments, QString *error) {
    BatchCommand command;
    bool batch = false;
    bool outGiven = false;
    bool optionsEnded = false;
    const auto fail = [&](const QString &why) {
        *error = why;
        return std::nullopt;
    };
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (optionsEnded || !argument.startsWith(QLatin1String("--"))) {
            command.inputs << argument;
            continue;
        }
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments.at(++i);
        };
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--batch")) {
            batch = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            command.help = true;
        } else if (argument == QLatin1String("--out")) {
            const std::optional<QString> out = value();
            if (!out || out->isEmpty())
                return fail(QStringLiteral("--out 需要一个输出目录 (--out needs a folder)"));
            command.out = *out;
            outGiven = true;
        } else if (argument == QLatin1String("--channel")) {
            const std::optional<QString> channel = value();
            if (!channel || !kChannels.contains(*channel))
                return fail(QStringLiteral("--channel 只能是 %1 (--channel is one of %1)")
                                .arg(kChannels.join(QLatin1Char('|'))));
            command.channel = *channel;
        } else if (argument == QLatin1String("--typeset")) {
            command.typeset = true;
        } else if (argument == QLatin1String("--keep-images")) {
            command.keepImages = true;
        } else if (argument == QLatin1String("--strip-tags")) {
            command.stripTags = true;
        } else if (argument == QLatin1String("--parallel")) {
            const std::optional<QString> count = value();
            bool number = false;
            const int n = count ? count->toInt(&number) : 0;
            if (!number || n < 1 || n > function_zh::BackendThread_piliang::kMaxParallel)
                return fail(QStringLiteral("--parallel 只能是 1 到 %1 (--parallel is 1 to %1)")
                                .arg(function_zh::BackendThread_piliang::kMaxParallel));
            command.parallel = n;
        } else if (argument == QLatin1String("--resume") || argument == QLatin1String("--restart")) {
            const auto earlier = argument == QLatin1String("--resume") ? BatchCommand::Earlier::Resume
                                                                       : BatchCommand::Earlier::Restart;
            if (command.earlier != BatchCommand::Earlier::Refuse && command.earlier != earlier)
                return fail(
                    QStringLiteral("--resume 和 --restart 只能选一个 (give one of --resume and --restart)"));
            command.earlier = earlier;
        } else {
            return fail(QStringLiteral("未知选项 (unknown option): ") + argument);
        }
    }
    if (!batch)
        return fail(QStringLiteral("缺少 --batch (--batch is missing)"));
    if (command.help)
        return command;
    if (!outGiven)
        return fail(QStringLiteral("缺少 --out 输出目录 (--out is missing)"));
    if (command.inputs.isEmpty())
        return fail(QStringLiteral("没有指定要转换的文件或文件夹 (no file or folder given)"));
    return command;
}

QString batchHelpText() {
    return QStringLiteral(
        "用法 (usage): moxuai --batch --out 目录 [选项] 文件或文件夹...\n"
        "\n"
        "不打开窗口，把文章批量转换到输出目录，与窗口的批量转换相同。\n"
        "Converts articles into the output folder without a window, as the batch page does.\n"
        "文件夹中的 .txt 和 .docx 文件按名称顺序转换 (a folder's .txt and .docx files, by name; not\n"
        "its subfolders). .docx 文章的结果为同名的 .txt 文件 (a .docx gives a .txt result).\n"
        "\n"
        "  --out 目录          输出目录，没有时创建             the output folder (created if missing)\n"
        "  --channel AiN       转换通道 Ai1|Ai2|Ai3|Ai4|Ai5，默认 Ai1\n"
        "                                                        the channel, Ai1 by default\n"
        "  --typeset           文章排版                         typeset the article\n"
        "  --keep-images       保留图片                         keep images\n"
        "  --strip-tags        去除标签                         strip tags\n"
        "  --parallel N        同时转换 N 篇 (1-8)，默认取 settings.ini 的 batch_parallel\n"
        "                                                        files in flight, 1 to 8 (batch_parallel by "
        "default)\n"
        "  --resume            跳过上次已转换的文章，继续转换   skip what an earlier run converted\n"
        "  --restart           全部重新转换                     convert everything again\n"
        "  --help              显示本帮助                       show this help\n"
        "\n"
        "输出目录中有上次的转换记录时，必须给出 --resume 或 --restart。\n"
        "When the output folder holds an earlier run's record, give --resume or --restart.\n"
        "有记住的登录 (userinfo.ini) 时用它登录，否则以游客身份转换。\n"
        "Logs in with the remembered login (userinfo.ini) when there is one, else runs as a guest.\n"
        "\n"
        "退出状态 (exit status): 0 全部转换成功 (all converted)，1 有文章失败 (some failed)，\n"
        "                        2 用法错误或无事可做 (bad usage or nothing to do)\n");
}

std::optional<QStringList> collectBatchSources(const QStringList &inputs, QString *error) {
    QStringList sources;
    for (const QString &input : inputs) {
        const QFileInfo info(input);
        if (info.isDir()) {
            QDir folder(input);
            for (const QFileInfo &entry : folder.entryInfoList(
                     articleNameFilters(), QDir::Files | QDir::Readable | QDir::Hidden, QDir::Name))
                sources << entry.absoluteFilePath();
        } else if (info.isFile()) {
            sources << info.absoluteFilePath();
        } else {
            *error = QStringLiteral("找不到文件或文件夹 (no such file or folder): ") + input;
            return std::nullopt;
        }
    }
    // A file named twice, or inside a folder also named, is converted once.
    sources.removeDuplicates();
    return sources;
}

QString batchProgressLine(int done, int total, int failed, qint64 elapsedMs) {
    QString line = QStringLiteral("已完成 %1/%2  失败 %3").arg(done).arg(total).arg(failed);
    if (done == 0 || elapsedMs <= 0)
        return line + QStringLiteral("  -- 篇/分  剩余 --:--");
    const double perMinute = done * 60000.0 / double(elapsedMs);
    const qint64 leftSeconds = qint64(double(elapsedMs) / done * (total - done) / 1000.0 + 0.5);
    return line + QStringLiteral("  %1 篇/分  剩余 %2").arg(perMinute, 0, 'f', 1).arg(clock(leftSeconds));
}

int runBatchCommand(int argc, char **argv) {
    attachConsole();
    QCoreApplication app(argc, argv);
    registerResultMapType();
    QString error;
    const std::optional<BatchCommand> command = parseBatchCommand(app.arguments().mid(1), &error);
    if (!command)
        return usageError(error);
    if (command->help) {
        writeConsole(ConsoleStream::Out, batchHelpText().toUtf8());
        return kBatchAllConverted;
    }
    const int status = runBatch(*command);
    // A login still hanging after its wait ran out must not meet a destroyed QThread.
    if (!shutdownWorkers(std::chrono::milliseconds(800))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
