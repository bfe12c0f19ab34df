// Page 0, the user centre: login, the remembered login, the account display and
// its refresh, and feedback.
#include "main_gui.h"

#include "function/credential_store.h"
#include "function/error_log.h"
#include "function/register_login.h"
#include "function/remembered_login.h"
#include "function/utf8.h"
#include "function/worker.h"
#include "qdialog/loading.h"
#include "toast_styles.h"

#include <QDateTime>
#include <QScopeGuard>

namespace {
constexpr qsizetype kMaxFeedbackLength = 50;
constexpr int kUsageRows = 10;

const char *const kAccountFields[] = {"username", "uservip", "userstate", "usertime", "userjf"};
const char *const kUsageColumns[] = {"event", "state", "usetime", "type"};

void logProblem(const QString &problem) {
    appendErrorLog(handlerRecord(problem, QDateTime::currentDateTime()));
}

// Texts are what the service sends; a number is shown as written rather than as nothing.
std::optional<QString> shownText(const ResultMap &map, const char *key) {
    const auto found = map.find(key);
    if (found == map.end())
        return std::nullopt;
    if (found->is_string())
        return jsonText(*found);
    if (found->is_number())
        return QString::fromStdString(found->dump());
    return std::nullopt;
}

// What keeps the summary from filling the display, or nothing when it has every key
// the display reads (usage records past the tenth are never read).
QString summaryProblem(const ResultMap &summary, bool withNotice) {
    if (!summary.is_object())
        return QStringLiteral("the account summary is not a map");
    if (withNotice && !shownText(summary, "tongzhi"))
        return QStringLiteral("the account summary has no text tongzhi");
    for (const char *key : kAccountFields)
        if (!shownText(summary, key))
            return QStringLiteral("the account summary has no text %1").arg(QLatin1String(key));
    const auto list = summary.find("userlist");
    if (list == summary.end() || !list->is_array())
        return QStringLiteral("the account summary has no list userlist");
    for (int row = 0; row < kUsageRows && row < int(list->size()); ++row)
        for (const char *key : kUsageColumns)
            if (!(*list)[size_t(row)].is_object() || !shownText((*list)[size_t(row)], key))
                return QStringLiteral("usage record %1 has no text %2").arg(row).arg(QLatin1String(key));
    return QString();
}

// usertime less its last six characters (code points); a shorter text gives nothing.
QString withoutLastSix(const QString &text) {
    QVector<uint> points = text.toUcs4();
    points.resize(std::max(0, points.size() - 6));
    return QString::fromUcs4(points.constData(), points.size());
}
} // namespace

void Myui::fillAccountDisplay(const ResultMap &summary, bool emptyRowsPastList) {
    ui->label_user->setText(*shownText(summary, "username"));
    ui->label_yhdj->setText(*shownText(summary, "uservip"));
    ui->label_sycs->setText(*shownText(summary, "userstate"));
    ui->label_yqm->setText(withoutLastSix(*shownText(summary, "usertime")));
    ui->label_jqm_2->setText(*shownText(summary, "userjf"));
    const ResultMap &list = summary["userlist"];
    const int filled = std::min(kUsageRows, int(list.size()));
    for (int row = 0; row < filled; ++row)
        for (int column = 0; column < 4; ++column)
            tableWidget->setItem(row, column,
                                 new QTableWidgetItem(*shownText(list[size_t(row)], kUsageColumns[column])));
    if (emptyRowsPastList)
        for (int row = filled; row < kUsageRows; ++row)
            for (int column = 0; column < 4; ++column)
                delete tableWidget->takeItem(row, column);
}

// ---- remembered login ----------------------------------------------------------------------

void Myui::loadRememberedLogin() {
    std::optional<RememberedLogin> remembered;
    try {
        remembered = readRememberedLogin();
    } catch (const RememberedLoginError &e) {
        // A damaged file costs the user the filled form, never the program: it stays as it is.
        appendErrorLog(startupRecord(QString::fromStdString(e.what())));
        return;
    }
    if (!remembered)
        return;
    const QString username = remembered->username;
    const std::optional<QString> clear = remembered->clearPassword;
    ui->lineEdit_14->setText(username);
    if (clear)
        ui->lineEdit_15->setText(*clear);
    readStoredPassword(username, this, [this, username, clear](const StoreAnswer &answer) {
        // What the user typed while the store was answering is theirs.
        const bool untouched =
            ui->lineEdit_14->text() == username && ui->lineEdit_15->text() == clear.value_or(QString());
        if (answer.status == StoreStatus::Done && untouched)
            ui->lineEdit_15->setText(answer.password);
        if (!clear)
            return;
        // An older file holds the password in clear: once the store holds one, the file loses it.
        // Where the store cannot be reached the file stays as it is.
        if (answer.status == StoreStatus::Done) {
            dropClearPassword(username);
        } else if (answer.status == StoreStatus::NotFound) {
            // A login meanwhile has stored a newer password, and its write went ahead of
            // this one (the store runs its jobs in order): the file's would replace it.
            if (passwordsStored.contains(username))
                return;
            storePassword(username, *clear, this, [this, username](const StoreAnswer &stored) {
                if (stored.status == StoreStatus::Done)
                    dropClearPassword(username);
                else
                    logProblem(QStringLiteral("the password could not be remembered: ") + stored.errorText);
            });
        }
    });
}

void Myui::dropClearPassword(const QString &username) {
    try {
        // A login meanwhile may have rewritten the file for someone else.
        const std::optional<RememberedLogin> now = readRememberedLogin();
        if (now && now->username == username && now->clearPassword)
            writeRememberedLogin(username);
    } catch (const RememberedLoginError &e) {
        logProblem(QString::fromStdString(e.what()));
    }
}

// ---- login ---------------------------------------------------------------------------------

void Myui::releaseLogin() {
    ui->pushButton_13->setEnabled(true);
    loading_mask->close();
}

void Myui::login() {
    loading_mask->show();
    ui->pushButton_13->setEnabled(false);
    bool started = false;
    // A failure before the worker runs must not leave the window veiled.
    const auto release = qScopeGuard([&] {
        if (!started)
            releaseLogin();
    });
    const QString username = ui->lineEdit_14->text();
    const QString password = ui->lineEdit_15->text();
    if (ui->checkBox->isChecked()) {
        try {
            writeRememberedLogin(username);
        } catch (const RememberedLoginError &e) {
            logProblem(QString::fromStdString(e.what()));
            popup_msg(QStringLiteral("登陆失败，无法保存登录信息"), kFailureStyle);
            return;
        }
        passwordsStored.insert(username);
        storePassword(username, password, this, [](const StoreAnswer &answer) {
            if (answer.status != StoreStatus::Done)
                logProblem(QStringLiteral("the password could not be remembered: ") + answer.errorText);
        });
    }
    auto *worker = new BackendThread_login(username, password);
    backend = worker;
    connect(worker, &Worker::data, this, &Myui::login_sig);
    whenEndsWithoutData(worker, this, [this] {
        releaseLogin();
        popup_msg(QStringLiteral("登陆失败，请稍后重试"), kFailureStyle);
    });
    startWorker(worker);
    started = true;
}

void Myui::login_sig(const ResultMap &map) {
    ui->pushButton_13->setEnabled(true);
    const auto release = qScopeGuard([this] { loading_mask->close(); });
    if (jsonKeyEquals(map, "validation", 400)) {
        popup_msg(QStringLiteral("登陆失败，用户名或密码错误"), kFailureStyle);
        return;
    }
    if (!jsonKeyEquals(map, "validation", 200)) {
        popup_msg(QStringLiteral("服务器连接失败"), kFailureStyle);
        return;
    }
    const auto token = map.find("session");
    std::shared_ptr<ServiceSession> fresh = token == map.end() ? nullptr : takeLoginSession(*token);
    const auto summary = map.find("data");
    QString problem = summary == map.end() ? QStringLiteral("the login result has no account summary")
                                           : summaryProblem(*summary, true);
    if (problem.isEmpty() && !fresh)
        problem = QStringLiteral("the login result carries no session");
    if (!problem.isEmpty()) {
        // A login the window cannot show is no success: the earlier session stays.
        logProblem(problem);
        popup_msg(QStringLiteral("登陆失败，请稍后重试"), kFailureStyle);
        return;
    }
    popup_msg(QStringLiteral("登陆成功"), kSuccessStyle);
    ui->pushButton->setText(QStringLiteral("个人中心"));
    ui->label_4->setText(QStringLiteral("<p><span style=\" font-size:12pt; color:#cd4543;\">%1</span></p>")
                             .arg(*shownText(*summary, "tongzhi")));
    fillAccountDisplay(*summary, true);
    tableWidget->show();
    session = std::move(fresh);
}

// ---- user-centre refresh -------------------------------------------------------------------

void Myui::refreshAccount() {
    if (!session)
        return;
    auto *worker = new BackendThread_grzx(session);
    backend = worker;
    connect(worker, &Worker::data, this, &Myui::grzx_sig);
    startWorker(worker);
}

void Myui::grzx_sig(const ResultMap &map) {
    // An answer for a session that a later login has replaced belongs to another account.
    if (const auto *worker = qobject_cast<const BackendThread_grzx *>(sender());
        worker && worker->refreshSession() != session)
        return;
    const QString problem = summaryProblem(map, false);
    if (!problem.isEmpty()) {
        logProblem(problem);
        return;
    }
    fillAccountDisplay(map, false);
}

// ---- feedback ------------------------------------------------------------------------------

void Myui::releaseFeedback() {
    ui->pushButton_12->setEnabled(true);
    loading_mask->close();
}

void Myui::liuyan() {
    loading_mask->show();
    bool started = false;
    const auto release = qScopeGuard([&] {
        if (!started)
            releaseFeedback();
    });
    const QString message = ui->lineEdit->text();
    if (!session) {
        popup_msg(QStringLiteral("请登陆后留言"), kFailureStyle);
        return;
    }
    if (message.isEmpty()) {
        popup_msg(QStringLiteral("请输入留言信息"), kFailureStyle);
        return;
    }
    if (codePointCount(message) > kMaxFeedbackLength) {
        popup_msg(QStringLiteral("留言文字过长"), kFailureStyle);
        return;
    }
    ui->pushButton_12->setEnabled(false);
    auto *worker = new BackendThread_liuyan(session, message);
    backend = worker;
    connect(worker, &Worker::data, this, &Myui::liuyan_sig);
    whenEndsWithoutData(worker, this, [this] {
        releaseFeedback();
        popup_msg(QStringLiteral("服务器连接失败"), kFailureStyle);
    });
    startWorker(worker);
    started = true;
}

void Myui::liuyan_sig(const ResultMap &map) {
    const auto release = qScopeGuard([this] { releaseFeedback(); });
    if (!map.is_object() || !map.contains("code")) {
        logProblem(QStringLiteral("the feedback reply has no code"));
        popup_msg(QStringLiteral("留言失败，请稍后重试"), kFailureStyle);
        return;
    }
    if (jsonKeyEquals(map, "code", 200))
        popup_msg(QStringLiteral("留言成功"), kSuccessStyle);
    else
        popup_msg(QStringLiteral("留言失败，请联系客服"), kFailureStyle);
}
