// The registration form of the user-centre page: the tab row, the SMS code and its
// resend countdown, the field rules and the registration request.
#include "main_gui.h"

#include "function/error_log.h"
#include "function/register_login.h"
#include "function/reply_failure.h"
#include "function/timer.h"
#include "function/utf8.h"
#include "function/worker.h"
#include "qdialog/loading.h"
#include "toast_styles.h"

#include <QDateTime>
#include <QRegExpValidator>
#include <QScopeGuard>

namespace {
const QString kNormalField = QStringLiteral(
    "QLineEdit{background-color: rgb(255, 255, 255);border-width:1px;border-radius:4px;font-size:12px;"
    "border:1px solid rgb(0,0,0);}QLineEdit:hover{border-width:1px;border-radius:4px;font-size:12px;"
    "color:black;border:2px solid #293047;}");
const QString kErrorField =
    QStringLiteral("background-color: rgb(255, 255, 255);border-width:1px;"
                   "border-radius:4px;font-size:12px;border:1px solid rgb(255, 0, 0);");
// ";border:none" is not in the described tab styles: without a border rule Fusion (Linux)
// draws its own opaque bevel from the colour instead of the translucent flat tab (the
// sidebar's styles in main_gui.cpp say more).
const QString kActiveTab =
    QStringLiteral("background-color:  rgba(101, 97, 94, 167);color:rgb(255,255,255);border:none");
const QString kInactiveTab =
    QStringLiteral("QPushButton{background-color:  rgba(204, 196, 192, 167);color:#293047;border:none}"
                   "QPushButton:hover{background-color: rgb(152, 149, 147);color:rgb(255, 255, 255);}");

constexpr qsizetype kPhoneLength = 11;
constexpr qsizetype kCodeLength = 4;
} // namespace

std::chrono::milliseconds Myui::countdownTick{std::chrono::seconds(1)};

void Myui::attachSignupValidators() {
    ui->lineEdit_16->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("^\\S*$")), this));
    ui->lineEdit_17->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("^[a-zA-Z0-9!@#$._:]{6,15}$")), this));
    auto *digits = new QRegExpValidator(QRegExp(QStringLiteral("[0-9]+$")), this);
    ui->lineEdit_18->setValidator(digits);
    ui->lineEdit_19->setValidator(digits);
}

void Myui::show_lineEdit_style(const std::optional<QString> &text, const std::optional<QString> &placeholder,
                               const std::optional<QString> &style,
                               std::initializer_list<QLineEdit *> edits) {
    for (QLineEdit *edit : edits) {
        if (text)
            edit->setText(*text);
        if (placeholder)
            edit->setPlaceholderText(*placeholder);
        if (style)
            edit->setStyleSheet(*style);
    }
}

void Myui::login_gui() {
    ui->stackedWidget_2->setCurrentIndex(0);
    ui->pushButton_7->setStyleSheet(kInactiveTab);
    ui->pushButton_6->setStyleSheet(kActiveTab);
}

void Myui::register_gui() {
    ui->stackedWidget_2->setCurrentIndex(1);
    ui->pushButton_7->setStyleSheet(kActiveTab);
    ui->pushButton_6->setStyleSheet(kInactiveTab);
}

void Myui::verify() {
    const QString phone = ui->lineEdit_18->text();
    if (codePointCount(phone) < kPhoneLength) {
        show_lineEdit_style(QString(), QStringLiteral("请输入正确的手机号"), kErrorField, {ui->lineEdit_18});
        return;
    }
    // The button stays enabled until the first tick, so a refusal leaves it usable.
    auto *worker = new timer::BackendThread(phone, countdownTick);
    backend = worker;
    connect(worker, &Worker::data, this, &Myui::verify_sig);
    startWorker(worker);
}

void Myui::verify_sig(const ResultMap &map) {
    const QString msg = jsonText(map.value("msg", ResultMap()));
    if (!jsonKeyEquals(map, "code", 200)) {
        popup_msg(msg, kFailureStyle);
        return;
    }
    // A countdown whose code has been used for an account no longer brings it back.
    QObject *from = sender();
    if (!from || from != consumed_countdown.data()) {
        // Only a text can equal what the user types; a code sent as a number never does.
        verify_code = jsonText(map.value("verify", ResultMap()));
        verify_phone = jsonText(map.value("phone", ResultMap()));
        verify_source = from;
    }
    show_lineEdit_style(std::nullopt, QStringLiteral("请输入手机号"), kNormalField, {ui->lineEdit_18});
    const QString djs = jsonText(map.value("djs", ResultMap()));
    if (djs == QLatin1String("0")) {
        ui->pushButton_33->setEnabled(true);
        ui->pushButton_33->setText(QStringLiteral("重新发送"));
    } else {
        ui->pushButton_33->setEnabled(false);
        ui->pushButton_33->setText(QStringLiteral("重新发送(%1)").arg(djs));
    }
}

void Myui::register_() {
    ui->pushButton_24->setEnabled(false);
    show_lineEdit_style(std::nullopt, std::nullopt, kNormalField,
                        {ui->lineEdit_16, ui->lineEdit_17, ui->lineEdit_18, ui->lineEdit_19});
    const QString username = ui->lineEdit_16->text();
    const QString password = ui->lineEdit_17->text();
    const QString phone = ui->lineEdit_18->text();
    const QString code = ui->lineEdit_19->text();
    loading_mask->show();
    // Every way out but a started request releases the button and the veil.
    bool started = false;
    const auto release = qScopeGuard([&] {
        if (!started) {
            ui->pushButton_24->setEnabled(true);
            loading_mask->close();
        }
    });

    if (codePointCount(username) >= 1 && codePointCount(password) >= 3 &&
        codePointCount(phone) == kPhoneLength && codePointCount(code) == kCodeLength) {
        // The code proves the number it was sent to, and no other.
        if (verify_code.isEmpty() || code != verify_code || phone != verify_phone) {
            popup_msg(QStringLiteral("验证码不一致"), kFailureStyle);
            return;
        }
        auto *worker = new register_login::BackendThread(username, password, phone);
        backend = worker;
        connect(worker, &Worker::data, this, &Myui::register_sig);
        startWorker(worker);
        started = true;
        return;
    }

    const struct {
        bool fails;
        QLineEdit *field;
        QString placeholder;
    } rules[] = {
        {codePointCount(username) < 1, ui->lineEdit_16, QStringLiteral("用户名未设置")},
        {codePointCount(password) < 3, ui->lineEdit_17, QStringLiteral("密码不安全,最少设置3个字符")},
        {codePointCount(phone) < kPhoneLength, ui->lineEdit_18, QStringLiteral("手机号长度不正确")},
        {codePointCount(code) < kCodeLength, ui->lineEdit_19, QStringLiteral("验证码输入错误")},
    };
    for (const auto &rule : rules) {
        if (!rule.fails)
            continue;
        show_lineEdit_style(QString(), rule.placeholder, kErrorField, {rule.field});
        popup_msg(QStringLiteral("请输入正确的信息"), kFailureStyle);
    }
}

void Myui::register_sig(const ResultMap &map) {
    ui->pushButton_24->setEnabled(true);
    loading_mask->close();
    const QString msg = jsonText(map.value("msg", ResultMap()));
    if (jsonKeyEquals(map, "code", 200)) {
        login_gui();
        // One code, one account: the countdown that brought it may not restore it.
        verify_code.clear();
        verify_phone.clear();
        consumed_countdown = verify_source;
        // The account exists: the login form says so; there is only no text to toast.
        if (!map.contains("msg")) {
            appendErrorLog(handlerRecord(QStringLiteral("the registration reply has no msg"),
                                         QDateTime::currentDateTime()));
            return;
        }
        popup_msg(msg, kSuccessStyle);
        return;
    }
    // When no reply came the user name is not to blame.
    if (!isRequestFailure(map))
        show_lineEdit_style(std::nullopt, QStringLiteral("请输入用户名"), kErrorField, {ui->lineEdit_16});
    popup_msg(msg, kFailureStyle);
}
