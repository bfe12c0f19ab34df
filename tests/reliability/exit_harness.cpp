// The program closed in the middle of a run, for the clean-exit test. The window talks
// to an in-process fake service and closes itself once the run is under way; it prints
// "closing <running workers>" just before it clicks the close button.
//   exit_harness countdown    an SMS code was sent and the resend countdown ticks
//   exit_harness conversion   a single conversion waits for a reply that never comes
//   exit_harness login        a login waits for a reply that never comes
//   exit_harness batch        a batch run has converted its first file and waits for the second
//   exit_harness detection    a detection run has had one piece rated and waits for the next
#include "harness_common.h"

#include "function/endpoints.h"
#include "function/worker.h"
#include "maingui/application.h"
#include "maingui/main_gui.h"
#include "maingui/uiprompts.h"
#include "support/fake_service.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

struct Scenario {
    // Scripts the fake and starts the run from the window.
    std::function<void(FakeService &, Myui &)> start;
    // True once the run is far enough for closing to interrupt it.
    std::function<bool(const FakeService &, const Myui &)> underWay;
};

const std::map<std::string, Scenario> &scenarios() {
    static const std::map<std::string, Scenario> table{
        {"countdown",
         {[](FakeService &service, Myui &window) {
              service.setReply("/guiapi/gui_sms",
                               FakeReply::json(R"({"code": 200, "msg": "ok", "smscode": "1234"})"));
              window.ui->lineEdit_18->setText(QStringLiteral("13800138000"));
              window.ui->pushButton_33->click();
          },
          // The button stays disabled while the countdown runs.
          [](const FakeService &, const Myui &window) { return !window.ui->pushButton_33->isEnabled(); }}},
        {"conversion",
         {[](FakeService &service, Myui &window) {
              service.setReply(endpoints::kConversionPath, FakeReply::never());
              window.danpian();
              window.ui->textEdit->setPlainText(QStringLiteral("今天天气很好，我们一起去公园散步。"));
              window.ui->pushButton_15->click();
          },
          [](const FakeService &service, const Myui &) {
              return !service.requestsTo(endpoints::kConversionPath).isEmpty();
          }}},
        {"login",
         {[](FakeService &service, Myui &window) {
              service.setReply(endpoints::kLoginPath, FakeReply::never());
              window.grzx();
              window.login_gui();
              window.ui->lineEdit_14->setText(QStringLiteral("user"));
              window.ui->lineEdit_15->setText(QStringLiteral("password"));
              // Not remembered: the credential store runs on GLib threads that ThreadSanitizer
              // cannot follow, and a store job has no part in how the program ends.
              window.ui->checkBox->setChecked(false);
              window.ui->pushButton_13->click();
          },
          [](const FakeService &service, const Myui &) {
              return !service.requestsTo(endpoints::kLoginPath).isEmpty();
          }}},
        {"batch",
         {[](FakeService &service, Myui &window) {
              // The first file is converted at once, every later one waits for good.
              auto first = std::make_shared<std::atomic<bool>>(true);
              service.setHandler(endpoints::kConversionPath, [first](const RecordedRequest &) {
                  return first->exchange(false) ? FakeReply::json(R"({"code": 200, "msg": "ok",
                      "data": {"y_content": "原文", "n_content": "改写"}})")
                                                : FakeReply::never();
              });
              QDir here;
              here.mkpath(QStringLiteral("batch-in"));
              here.mkpath(QStringLiteral("batch-out"));
              QStringList files;
              for (const QString &name :
                   {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}) {
                  QFile file(here.absoluteFilePath(QStringLiteral("batch-in/") + name));
                  file.open(QIODevice::WriteOnly);
                  file.write("今天天气很好，我们一起去公园散步。");
                  files << file.fileName();
              }
              window.plwyc();
              UiPrompts::presetOpenFileNames(files);
              window.ui->pushButton_16->click();
              UiPrompts::presetExistingDirectory(here.absoluteFilePath(QStringLiteral("batch-out")));
              window.ui->pushButton_17->click();
              // Results of an earlier run in the folder would bring up the duplicate question.
              UiPrompts::presetChoice(QStringLiteral("a"));
              window.ui->pushButton_14->click();
          },
          [](const FakeService &service, const Myui &) {
              return service.requestsTo(endpoints::kConversionPath).size() == 2;
          }}},
        {"detection",
         {[](FakeService &service, Myui &window) {
              // The first piece is rated at once, every later one waits for good.
              service.setHandler(endpoints::kDetectPiecePath, [](const RecordedRequest &request) {
                  return request.body.contains("id=0")
                             ? FakeReply::json(
                                   R"({"code": 200, "ycl": 80, "id": 0, "keyword": "今天天气很好"})")
                             : FakeReply::never();
              });
              window.ycdjc();
              window.session = std::make_shared<ServiceSession>();
              window.ui->radioButton_10->setChecked(true);
              window.ui->textEdit_5->setPlainText(QStringLiteral("今天天气很好，我们一起去公园散步。"));
              window.ui->pushButton_19->click();
          },
          [](const FakeService &service, const Myui &window) {
              return window.ui->tableWidget_2->rowCount() == 1 &&
                     service.requestsTo(endpoints::kDetectPiecePath).size() == 2;
          }}},
    };
    return table;
}

} // namespace

int main(int argc, char **argv) {
    setHighDpiAttributes();
    MoxuApplication app(argc, argv);
    const Scenario *scenario = scenarioFromArguments(argc, argv, scenarios());
    if (!scenario)
        return 2;
    FakeService service;
    service.useAsService();
    answerVersionCheck(service);
    Myui window;
    window.show();
    scenario->start(service, window);

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (!scenario->underWay(service, window))
            return;
        poll.stop();
        closeTheWindow(window, "closing " + QByteArray::number(runningWorkerCount()));
    });
    poll.start(10);
    return finishAfterEventLoop(app.exec());
}
