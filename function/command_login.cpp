#include "command_login.h"

#include "command_wait.h"
#include "console_password.h"
#include "credential_store.h"
#include "register_login.h"
#include "remembered_login.h"
#include "stop_signal.h"
#include "utf8.h"
#include "worker.h"

#include <QEventLoop>
#include <QTimer>
#include <optional>

namespace {
// A store that waits for an unlock prompt nobody answers must not hold the run.
constexpr int kStoreWaitMs = 10000;
// The login's own requests have the service's limits; this only ends a wait that
// would otherwise outlive a worker that failed without a word.
constexpr int kLoginWaitMs = 300000;

std::optional<QString> storedPassword(const QString &username, CommandOutput &out) {
    std::optional<QString> password;
    QEventLoop loop;
    QObject context;
    readStoredPassword(username, &context, [&](const StoreAnswer &answer) {
        if (answer.status == StoreStatus::Done)
            password = answer.password;
        else if (answer.status == StoreStatus::Unavailable)
            out.complain(QStringLiteral("无法读取保存的密码 (cannot read the stored password): ") +
                         answer.errorText);
        loop.quit();
    });
    QTimer::singleShot(kStoreWaitMs, &loop, [&] {
        out.complain(QStringLiteral("读取保存的密码超时 (the credential store did not answer)"));
        loop.quit();
    });
    runWatchingStop(loop, [&] { loop.quit(); });
    return password;
}

CommandLogin ended(CommandLogin::Result result) {
    CommandLogin login;
    login.result = result;
    return login;
}

CommandLogin logIn(const QString &username, const QString &password, CommandOutput &out) {
    auto *worker = new BackendThread_login(username, password);
    std::optional<ResultMap> reply;
    bool stopped = false;
    QEventLoop loop;
    QObject::connect(worker, &Worker::data, &loop, [&](const ResultMap &map) { reply = map; });
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(kLoginWaitMs, &loop, &QEventLoop::quit);
    startWorker(worker);
    runWatchingStop(loop, [&] {
        stopped = true;
        loop.quit();
    });
    if (stopped)
        return ended(CommandLogin::Result::Stopped);
    if (reply && jsonKeyEquals(*reply, "validation", 200)) {
        CommandLogin login;
        const auto token = reply->find("session");
        if (token != reply->end())
            login.session = takeLoginSession(*token);
        const auto summary = reply->find("data");
        if (summary != reply->end())
            login.summary = *summary;
        if (login.session) {
            login.result = CommandLogin::Result::LoggedIn;
            out.say(QStringLiteral("已登录：%1").arg(username));
            return login;
        }
    }
    if (reply && jsonKeyEquals(*reply, "validation", 400)) {
        out.complain(QStringLiteral("登陆失败，用户名或密码错误 (login refused for %1)").arg(username));
        return ended(CommandLogin::Result::Refused);
    }
    out.complain(QStringLiteral("登陆失败，请稍后重试 (the login could not be made)"));
    return ended(CommandLogin::Result::Failed);
}

// The remembered login's session; a guest run when there is none to be had. A
// remembered login that is refused ends the run: spending the guest's quota instead
// would surprise.
CommandLogin rememberedLogin(CommandOutput &out) {
    std::optional<RememberedLogin> remembered;
    try {
        remembered = readRememberedLogin();
    } catch (const RememberedLoginError &e) {
        out.complain(QStringLiteral("无法读取 userinfo.ini，以游客身份运行 (%1)")
                         .arg(QString::fromStdString(e.what())));
        return ended(CommandLogin::Result::Guest);
    }
    if (!remembered)
        return ended(CommandLogin::Result::Guest);
    const std::optional<QString> password =
        remembered->clearPassword ? remembered->clearPassword : storedPassword(remembered->username, out);
    if (stopRequested())
        return ended(CommandLogin::Result::Stopped);
    if (!password) {
        out.complain(
            QStringLiteral("没有保存 %1 的密码，以游客身份运行 (no stored password: running as a guest)")
                .arg(remembered->username));
        return ended(CommandLogin::Result::Guest);
    }
    return logIn(remembered->username, *password, out);
}

// The password for --user, from the first source there is.
std::optional<QString> givenPassword(const BatchCommand &command, CommandOutput &out,
                                     CommandLogin::Result *failure) {
    *failure = CommandLogin::Result::NoPassword;
    std::string line;
    LineRead read = LineRead::Failed;
    if (command.passwordStdin) {
        read = readFirstInputLine(&line);
        if (read == LineRead::Empty)
            out.complain(QStringLiteral("标准输入中没有密码 (standard input holds no password)"));
    } else if (qEnvironmentVariableIsSet(qPrintable(kPasswordVariable))) {
        const QString password = qEnvironmentVariable(qPrintable(kPasswordVariable));
        // Nothing the program starts later inherits it.
        qunsetenv(qPrintable(kPasswordVariable));
        return password;
    } else if (standardInputIsTerminal()) {
        const QString prompt = QStringLiteral("%1 的密码 (password for %1): ").arg(command.user);
        read = readHiddenLine(qstringToUtf8(prompt), &line);
        if (read == LineRead::Empty || read == LineRead::Failed)
            out.complain(QStringLiteral("没有读到密码 (no password was typed)"));
    } else {
        out.complain(
            QStringLiteral("缺少密码：设置环境变量 MOXU_PASSWORD，或加 --password-stdin 从标准输入读取 "
                           "(no password: set MOXU_PASSWORD or give --password-stdin)"));
        return std::nullopt;
    }
    if (read == LineRead::Stopped)
        *failure = CommandLogin::Result::Stopped;
    if (read != LineRead::Read)
        return std::nullopt;
    const QString password = utf8ToQString(line);
    wipe(&line);
    return password;
}
} // namespace

CommandLogin commandLineLogin(const BatchCommand &command, CommandOutput &out) {
    if (command.user.isEmpty())
        return rememberedLogin(out);
    CommandLogin::Result failure = CommandLogin::Result::NoPassword;
    const std::optional<QString> password = givenPassword(command, out, &failure);
    if (!password)
        return ended(failure);
    return logIn(command.user, *password, out);
}

int loginExitStatus(CommandLogin::Result result) {
    switch (result) {
    case CommandLogin::Result::Guest:
    case CommandLogin::Result::LoggedIn:
        return 0;
    case CommandLogin::Result::Refused:
    case CommandLogin::Result::Failed:
        return kBatchSomeFailed;
    case CommandLogin::Result::NoPassword:
        return kBatchBadUsage;
    case CommandLogin::Result::Stopped:
        return kStoppedStatus;
    }
    return kBatchSomeFailed;
}
