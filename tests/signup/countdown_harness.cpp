// The program closed in the middle of an SMS countdown: the window asks for a code
// from an in-process fake service and closes itself once the countdown has begun.
#include "function/worker.h"
#include "maingui/application.h"
#include "maingui/main_gui.h"
#include "support/fake_service.h"

#include <QTimer>
#include <cstdio>

int main(int argc, char **argv) {
    setHighDpiAttributes();
    MoxuApplication app(argc, argv);
    FakeService service;
    service.useAsService();
    service.setReply("/guiapi/gui_update",
                     FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
    service.setReply("/guiapi/gui_sms", FakeReply::json(R"({"code": 200, "msg": "ok", "smscode": "1234"})"));
    Myui window;
    window.show();
    window.ui->lineEdit_18->setText(QStringLiteral("13800138000"));
    window.ui->pushButton_33->click();

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (window.ui->pushButton_33->isEnabled())
            return;
        poll.stop();
        std::printf("closing %d\n", runningWorkerCount());
        std::fflush(stdout);
        window.ui->pushButton_2->click();
    });
    poll.start(10);
    return finishAfterEventLoop(app.exec());
}
