// The program through one account path with distinctive secrets, for the test that
// looks for them afterwards in every file and line the program left. The window talks
// to an in-process fake service, walks the path step by step, prints "done <last
// toast>" and closes itself.
//   secrets_harness signup | signup-refused | signup-dropped | signup-broken-sms
//   secrets_harness login | login-remembered | login-refused | login-unreachable
//   secrets_harness login-older-file      userinfo.ini of the older form holds the password
//                                         in clear at start; done once the file is rewritten
#include "harness_common.h"

#include "function/credential_store.h"
#include "function/endpoints.h"
#include "function/remembered_login.h"
#include "function/worker.h"
#include "maingui/application.h"
#include "maingui/main_gui.h"
#include "qdialog/loading.h"
#include "qdialog/msg_gui.h"
#include "support/fake_service.h"
#include "support/secrets.h"

#include <QTextDocument>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

struct Step {
    std::function<void(Myui &)> act;
    std::function<bool(const Myui &)> done;
};

struct Scenario {
    std::function<void(FakeService &)> script;
    std::vector<Step> steps;
};

QString toastText(const Myui &window) {
    if (!window.msg_d)
        return QString();
    QTextDocument document;
    document.setHtml(window.msg_d->lb->text());
    return document.toPlainText();
}

const QByteArray kSmsReply =
    R"({"code": 200, "msg": "验证码已发送", "smscode": ")" + secrets::kSmsCode.toUtf8() + R"("})";

// Asks for a code on the registration form; done once the countdown runs or the request failed.
const Step kAskForCode{[](Myui &window) {
                           window.grzx();
                           window.register_gui();
                           window.ui->lineEdit_18->setText(secrets::kPhone);
                           window.ui->pushButton_33->click();
                       },
                       [](const Myui &window) {
                           return !window.ui->pushButton_33->isEnabled() || !toastText(window).isEmpty();
                       }};

const Step kRegister{[](Myui &window) {
                         window.ui->lineEdit_16->setText(QStringLiteral("secretuser"));
                         window.ui->lineEdit_17->setText(secrets::kPassword);
                         window.ui->lineEdit_19->setText(secrets::kSmsCode);
                         window.ui->pushButton_24->click();
                     },
                     [](const Myui &window) {
                         return window.ui->pushButton_24->isEnabled() && !window.loading_mask->isVisible();
                     }};

Scenario signup(const FakeReply &registration) {
    return {[registration](FakeService &service) {
                service.setReply(endpoints::kSmsPath, FakeReply::json(kSmsReply));
                service.setReply(endpoints::kRegisterPath, registration);
            },
            {kAskForCode, kRegister}};
}

const QString kUser = QStringLiteral("secretuser");

void acceptLogins(FakeService &service) {
    service.setReply(endpoints::kLoginPath,
                     FakeReply::json(R"({"validation": true, "msg": "ok"})").withCookie("sid=s1; Path=/"));
    service.setReply(endpoints::kAccountPath, FakeReply::json(R"({"tongzhi": "通知", "username": "secretuser",
        "uservip": "会员", "userstate": "正常", "usertime": "2027-01-31 23:59:59", "userjf": "120",
        "userlist": []})"));
}

Step logIn(bool remember) {
    return {[remember](Myui &window) {
                window.grzx();
                window.login_gui();
                window.ui->lineEdit_14->setText(kUser);
                window.ui->lineEdit_15->setText(secrets::kPassword);
                window.ui->checkBox->setChecked(remember);
                window.ui->pushButton_13->click();
            },
            [](const Myui &window) {
                return window.ui->pushButton_13->isEnabled() && !window.loading_mask->isVisible();
            }};
}

// Asks the store once the login has written to it, so the run ends after its answer.
Step askTheStore() {
    auto answered = std::make_shared<bool>(false);
    return {[answered](Myui &window) {
                readStoredPassword(kUser, &window, [answered](const StoreAnswer &) { *answered = true; });
            },
            [answered](const Myui &) { return *answered; }};
}

Scenario login(const std::function<void(FakeService &)> &script, bool remember) {
    return {script, {logIn(remember), askTheStore()}};
}

const std::map<std::string, Scenario> &scenarios() {
    static const std::map<std::string, Scenario> table{
        {"signup", signup(FakeReply::json(R"({"code": 200, "msg": "注册成功"})"))},
        {"signup-refused", signup(FakeReply::json(R"({"code": 400, "msg": "用户名已存在"})"))},
        {"signup-dropped", signup(FakeReply::drop())},
        // A reply cut off inside the code: the failure is logged, the code must not be.
        {"signup-broken-sms",
         {[](FakeService &service) {
              service.setReply(endpoints::kSmsPath,
                               FakeReply::json(R"({"code": 200, "msg": "ok", "smscode": ")" +
                                               secrets::kSmsCode.toUtf8() + "}"));
          },
          {kAskForCode}}},
        {"login", login(acceptLogins, false)},
        {"login-remembered", login(acceptLogins, true)},
        {"login-refused", login(
                              [](FakeService &service) {
                                  service.setReply(endpoints::kLoginPath,
                                                   FakeReply::json(R"({"validation": false, "msg": "no"})"));
                              },
                              true)},
        {"login-unreachable",
         login([](FakeService &service) { service.setReply(endpoints::kLoginPath, FakeReply::drop()); },
               true)},
        {"login-older-file",
         {[](FakeService &) {},
          {{[](Myui &) {},
            [](const Myui &) {
                try {
                    const auto remembered = readRememberedLogin();
                    return remembered && !remembered->clearPassword;
                } catch (const RememberedLoginError &) {
                    return false;
                }
            }}}}},
    };
    return table;
}

} // namespace

int main(int argc, char **argv) {
    setHighDpiAttributes();
    MoxuApplication app(argc, argv);
    const Scenario *found = scenarioFromArguments(argc, argv, scenarios());
    if (!found)
        return 2;
    const Scenario &scenario = *found;
    FakeService service;
    service.useAsService();
    answerVersionCheck(service);
    scenario.script(service);
    Myui window;
    window.show();

    std::size_t next = 0;
    bool acting = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (acting && !scenario.steps[next - 1].done(window))
            return;
        if (next < scenario.steps.size()) {
            acting = true;
            scenario.steps[next++].act(window);
            return;
        }
        poll.stop();
        closeTheWindow(window, "done " + toastText(window).toUtf8());
    });
    poll.start(10);
    // A step that never completes must still end the run, so the test can say which.
    QTimer::singleShot(std::chrono::minutes(2), &window, [&] {
        poll.stop();
        closeTheWindow(window, "gave up at step " + QByteArray::number(qulonglong(next)));
    });
    return finishAfterEventLoop(app.exec());
}
