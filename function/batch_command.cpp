#include "batch_command.h"

#include "article_source.h"
#include "batch_command_run.h"
#include "batch_files.h"
#include "command_output.h"
#include "console.h"
#include "detect_command.h"
#include "function_zh.h"
#include "result_map.h"
#include "stop_signal.h"
#include "worker.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
const QStringList kChannels = {QStringLiteral("Ai1"), QStringLiteral("Ai2"), QStringLiteral("Ai3"),
                               QStringLiteral("Ai4"), QStringLiteral("Ai5")};
// The detection page's spin box goes up to this.
constexpr int kMaxDetectWidth = 99;

// "punct" or "width:N"; false for anything else.
bool readSplitMode(const QString &text, std::optional<int> *width) {
    if (text == QLatin1String("punct")) {
        width->reset();
        return true;
    }
    if (!text.startsWith(QLatin1String("width:")))
        return false;
    bool number = false;
    const int n = text.mid(6).toInt(&number);
    if (!number || n < 1 || n > kMaxDetectWidth)
        return false;
    *width = n;
    return true;
}

QString optionName(const QString &name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}
} // namespace

bool isBatchCommandLine(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--batch") == 0 || std::strcmp(argv[i], "--detect") == 0)
            return true;
    return false;
}

std::optional<BatchCommand> parseBatchCommand(const QStringList &arguments, QString *error) {
    const auto fail = [&](const QString &why) {
        *error = why;
        return std::nullopt;
    };
    const QCommandLineOption batch(QStringLiteral("batch"));
    const QCommandLineOption detect(QStringLiteral("detect"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("dir"));
    const QCommandLineOption channel(QStringLiteral("channel"), QString(), QStringLiteral("AiN"));
    const QCommandLineOption typeset(QStringLiteral("typeset"));
    const QCommandLineOption keepImages(QStringLiteral("keep-images"));
    const QCommandLineOption stripTags(QStringLiteral("strip-tags"));
    const QCommandLineOption parallel(QStringLiteral("parallel"), QString(), QStringLiteral("n"));
    const QCommandLineOption resume(QStringLiteral("resume"));
    const QCommandLineOption restart(QStringLiteral("restart"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    const QCommandLineOption json(QStringLiteral("json"));
    const QCommandLineOption user(QStringLiteral("user"), QString(), QStringLiteral("name"));
    const QCommandLineOption passwordStdin(QStringLiteral("password-stdin"));
    const QCommandLineOption split(QStringLiteral("split"), QString(), QStringLiteral("mode"));
    const QCommandLineOption minOriginality(QStringLiteral("min-originality"), QString(),
                                            QStringLiteral("n"));
    const QCommandLineOption maxRounds(QStringLiteral("max-rounds"), QString(), QStringLiteral("r"));
    QCommandLineParser parser;
    parser.addOptions({batch, detect, help, out, channel, typeset, keepImages, stripTags, parallel, resume,
                       restart, dryRun, json, user, passwordStdin, split, minOriginality, maxRounds});
    if (!parser.parse(QStringList{QStringLiteral("moxuai")} + arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (unknown.contains(QLatin1String("password")))
            return fail(QStringLiteral("密码不能写在命令行上：用环境变量 MOXU_PASSWORD 或 --password-stdin "
                                       "(a password is never taken from the command line)"));
        if (!unknown.isEmpty())
            return fail(QStringLiteral("未知选项 (unknown option): ") + optionName(unknown.constFirst()));
        return fail(QStringLiteral("选项有误 (bad option): ") + parser.errorText());
    }

    BatchCommand command;
    if (parser.isSet(batch) && parser.isSet(detect))
        return fail(QStringLiteral("--batch 和 --detect 只能选一个 (give one of --batch and --detect)"));
    if (!parser.isSet(batch) && !parser.isSet(detect))
        return fail(QStringLiteral("缺少 --batch 或 --detect (--batch or --detect is missing)"));
    command.mode = parser.isSet(detect) ? BatchCommand::Mode::Detect : BatchCommand::Mode::Batch;
    command.help = parser.isSet(help);
    if (command.help)
        return command;

    const QString mode =
        command.mode == BatchCommand::Mode::Batch ? QStringLiteral("--batch") : QStringLiteral("--detect");
    const QList<const QCommandLineOption *> batchOnly{&channel,        &typeset,  &keepImages, &stripTags,
                                                      &parallel,       &resume,   &restart,    &dryRun,
                                                      &minOriginality, &maxRounds};
    const QList<const QCommandLineOption *> foreign =
        command.mode == BatchCommand::Mode::Batch ? QList<const QCommandLineOption *>{&split} : batchOnly;
    for (const QCommandLineOption *option : foreign)
        if (parser.isSet(*option))
            return fail(QStringLiteral("%1 不能与 %2 一起用 (%1 does not go with %2)")
                            .arg(optionName(option->names().constFirst()), mode));

    if (!parser.isSet(out) || parser.value(out).isEmpty())
        return fail(QStringLiteral("缺少 --out 输出目录 (--out needs a folder)"));
    command.out = parser.value(out);
    if (parser.isSet(channel)) {
        if (!kChannels.contains(parser.value(channel)))
            return fail(QStringLiteral("--channel 只能是 %1 (--channel is one of %1)")
                            .arg(kChannels.join(QLatin1Char('|'))));
        command.channel = parser.value(channel);
    }
    command.typeset = parser.isSet(typeset);
    command.keepImages = parser.isSet(keepImages);
    command.stripTags = parser.isSet(stripTags);
    if (parser.isSet(parallel)) {
        bool number = false;
        const int n = parser.value(parallel).toInt(&number);
        if (!number || n < 1 || n > function_zh::BackendThread_piliang::kMaxParallel)
            return fail(QStringLiteral("--parallel 只能是 1 到 %1 (--parallel is 1 to %1)")
                            .arg(function_zh::BackendThread_piliang::kMaxParallel));
        command.parallel = n;
    }
    if (parser.isSet(resume) && parser.isSet(restart))
        return fail(QStringLiteral("--resume 和 --restart 只能选一个 (give one of --resume and --restart)"));
    if (parser.isSet(resume))
        command.earlier = BatchCommand::Earlier::Resume;
    else if (parser.isSet(restart))
        command.earlier = BatchCommand::Earlier::Restart;
    // Either one turns the check on; the other keeps the batch page's default.
    if (parser.isSet(minOriginality) || parser.isSet(maxRounds))
        command.minOriginality = 70;
    if (parser.isSet(minOriginality)) {
        bool number = false;
        const int n = parser.value(minOriginality).toInt(&number);
        if (!number || n < 0 || n > 100)
            return fail(QStringLiteral("--min-originality 只能是 0 到 100 (--min-originality is 0 to 100)"));
        command.minOriginality = n;
    }
    if (parser.isSet(maxRounds)) {
        bool number = false;
        const int r = parser.value(maxRounds).toInt(&number);
        if (!number || r < 0 || r > 5)
            return fail(QStringLiteral("--max-rounds 只能是 0 到 5 (--max-rounds is 0 to 5)"));
        command.maxRounds = r;
    }
    command.dryRun = parser.isSet(dryRun);
    command.json = parser.isSet(json);
    if (parser.isSet(user)) {
        command.user = parser.value(user);
        if (command.user.isEmpty())
            return fail(QStringLiteral("--user 需要一个用户名 (--user needs a name)"));
    }
    command.passwordStdin = parser.isSet(passwordStdin);
    if (command.passwordStdin && command.user.isEmpty())
        return fail(QStringLiteral("--password-stdin 需要 --user (--password-stdin goes with --user)"));
    if (parser.isSet(split)) {
        if (!readSplitMode(parser.value(split), &command.width))
            return fail(QStringLiteral("--split 只能是 punct 或 width:N，N 为 1 到 %1 "
                                       "(--split is punct or width:N, N from 1 to %1)")
                            .arg(kMaxDetectWidth));
    }
    command.inputs = parser.positionalArguments();
    if (command.inputs.isEmpty())
        return fail(QStringLiteral("没有指定文件或文件夹 (no file or folder given)"));
    return command;
}

QString batchHelpText() {
    return QStringLiteral(
        "用法 (usage): moxuai --batch --out 目录 [选项] 文件或文件夹...\n"
        "              moxuai --detect --out 目录 [--split punct|width:N] [选项] 文件或文件夹...\n"
        "\n"
        "不打开窗口，把文章批量转换到输出目录，与窗口的批量转换相同 (--batch)；\n"
        "或者像原创度检测页面一样逐篇检测，写出报告和 scores.csv (--detect)。\n"
        "Converts articles into the output folder without a window, as the batch page does (--batch),\n"
        "or rates each file as the detection page does and writes its report and scores.csv (--detect).\n"
        "文件夹中的 .txt 和 .docx 文件按名称顺序处理 (a folder's .txt and .docx files, by name; not\n"
        "its subfolders). .docx 文章的结果为同名的 .txt 文件 (a .docx gives a .txt result).\n"
        "选项可以写成 --out 目录 或 --out=目录 (--out DIR and --out=DIR alike).\n"
        "\n"
        "  --out 目录          输出目录，没有时创建             the output folder (created if missing)\n"
        "  --user 用户名       用这个账号登录，不用记住的登录   log in as this user, not the remembered "
        "login\n"
        "  --password-stdin    密码取标准输入的第一行           the password is the first line of stdin\n"
        "  --json              每篇一行 JSON 到标准输出，其余文字到标准错误\n"
        "                                                        one JSON object a file on stdout, text on "
        "stderr\n"
        "  --help              显示本帮助                       show this help\n"
        "\n"
        "批量转换 (--batch):\n"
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
        "  --min-originality N 转换后检测原创度 (按 22 字拆分)，低于 N 分 (0-100，默认 70) 时改写重复部分\n"
        "                                                        check each result (cut at 22 characters) "
        "and\n"
        "                                                        rewrite its weak pieces while under N\n"
        "  --max-rounds R      最多改写 R 轮 (0-5)，默认 2      at most R rewrite rounds, 2 by default\n"
        "  --dry-run           只列出要转换和要跳过的文章及预计消耗的积分，不转换\n"
        "                                                        list what would be sent and skipped, and "
        "the\n"
        "                                                        points it would take; send nothing\n"
        "输出目录中有上次的转换记录时，必须给出 --resume 或 --restart。\n"
        "When the output folder holds an earlier run's record, give --resume or --restart.\n"
        "\n"
        "原创度检测 (--detect):\n"
        "  --split punct       按符号拆分检测                   split at punctuation\n"
        "  --split width:N     按字符拆分检测，每段 N 字 (1-99)，默认 22\n"
        "                                                        pieces of N characters, 22 by default\n"
        "每篇写出 目录/文件名.html 报告，并把评分写入 目录/scores.csv。检测需要登录。\n"
        "Writes DIR/<file name>.html for each file and the scores to DIR/scores.csv; it needs a login.\n"
        "\n"
        "登录 (login): 给出 --user 时，密码取环境变量 MOXU_PASSWORD，或加 --password-stdin 取标准输入，\n"
        "在终端上两者都没有时提示输入（不回显）；密码不能写在命令行上。\n"
        "没有 --user 时用记住的登录 (userinfo.ini)，没有记住的登录则以游客身份转换。\n"
        "With --user the password comes from MOXU_PASSWORD, or stdin with --password-stdin, or a prompt\n"
        "without echo on a terminal; never from the command line. Without --user the remembered login\n"
        "(userinfo.ini) is used, else a batch runs as a guest.\n"
        "\n"
        "按 Ctrl-C (或 SIGTERM) 停止：不再发送新的文章，已发送的完成并记录后退出；再按一次立即退出。\n"
        "Ctrl-C (or SIGTERM) stops cleanly: nothing new is sent, the files in flight finish and are\n"
        "recorded; a second one ends at once. --resume then sends what was never sent.\n"
        "\n"
        "退出状态 (exit status): 0 全部成功 (all converted or rated)，1 有文章失败或登录失败\n"
        "                        (some failed, or the login), 2 用法错误或无事可做 (bad usage or nothing\n"
        "                        to do)，130 被停止 (stopped)\n");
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
    // A file named twice, or inside a folder also named, or through a linked folder, is
    // taken (and paid for) once.
    sources = withoutSameFiles(sources);
    return sources;
}

std::optional<QString> titleClash(const QStringList &sources) {
    QStringList titles;
    for (const QString &source : sources) {
        const QString title = fileTitle(source);
        if (titles.contains(title, fileNameCaseSensitivity()))
            return title;
        titles << title;
    }
    return std::nullopt;
}

QString clockText(qint64 seconds) {
    const qint64 hours = seconds / 3600;
    const QString minutesSeconds = QStringLiteral("%1:%2")
                                       .arg((seconds / 60) % 60, hours ? 2 : 1, 10, QLatin1Char('0'))
                                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours ? QString::number(hours) + QLatin1Char(':') + minutesSeconds : minutesSeconds;
}

QString batchProgressLine(int done, int total, int failed, qint64 elapsedMs) {
    QString line = QStringLiteral("已完成 %1/%2  失败 %3").arg(done).arg(total).arg(failed);
    if (done == 0 || elapsedMs <= 0)
        return line + QStringLiteral("  -- 篇/分  剩余 --:--");
    const double perMinute = done * 60000.0 / double(elapsedMs);
    const qint64 leftSeconds = qint64(double(elapsedMs) / done * (total - done) / 1000.0 + 0.5);
    return line + QStringLiteral("  %1 篇/分  剩余 %2").arg(perMinute, 0, 'f', 1).arg(clockText(leftSeconds));
}

int runBatchCommand(int argc, char **argv) {
    attachConsole();
    // Before anything is sent, so that no stop finds the default handler that kills.
    installStopHandlers();
    QCoreApplication app(argc, argv);
    registerResultMapType();
    QString error;
    const std::optional<BatchCommand> command = parseBatchCommand(app.arguments().mid(1), &error);
    if (!command) {
        CommandOutput(false).complain(error);
        CommandOutput(false).complain(
            QStringLiteral("用 moxuai --batch --help 查看用法 (see moxuai --batch --help)"));
        return kBatchBadUsage;
    }
    if (command->help) {
        writeConsole(ConsoleStream::Out, batchHelpText().toUtf8());
        return kBatchAllConverted;
    }
    CommandOutput out(command->json);
    const int status = command->mode == BatchCommand::Mode::Detect ? runDetectCommand(*command, out)
                                                                   : runBatch(*command, out);
    stopHandled();
    // A login or a run still hanging after its wait ran out must not meet a destroyed QThread.
    if (!shutdownWorkers(std::chrono::milliseconds(800))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
