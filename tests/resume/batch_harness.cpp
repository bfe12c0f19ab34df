// A window that runs one batch and ends, for the test that kills the program in the
// middle of a run.
//   batch_harness BASE_URL CA_FILE start ANSWERS OUT FILE...   choose the files and OUT, start
//   batch_harness BASE_URL CA_FILE retry ANSWERS OUT           choose OUT, click "重试失败"
// ANSWERS ("a", "b" or "escape", comma-separated; "none" for none) are preset for the
// choice dialogs, in order. Prints "started",
// one "report CODE" per map of the run, the log's text after "log:", then "end".
#include "function/settings.h"
#include "function/worker.h"
#include "maingui/application.h"
#include "maingui/main_gui.h"
#include "maingui/uiprompts.h"

#include <QTimer>
#include <cstdio>

namespace {
void say(const QString &line) {
    std::puts(line.toUtf8().constData());
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv) {
    if (argc < 6)
        return 2;
    setHighDpiAttributes();
    MoxuApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    overrideServiceSettings({arguments.at(1), arguments.at(2)});
    const bool retry = arguments.at(3) == QStringLiteral("retry");
    const QString answers = arguments.at(4);
    const QString folder = arguments.at(5);
    const QStringList files = arguments.mid(6);

    Myui window;
    window.show();
    window.plwyc();
    QTimer::singleShot(0, &window, [&] {
        for (const QString &given : answers.split(QLatin1Char(','), Qt::SkipEmptyParts))
            UiPrompts::presetChoice(given == QStringLiteral("escape") ? std::nullopt : std::optional(given));
        if (!retry) {
            UiPrompts::presetOpenFileNames(files);
            window.ui->pushButton_16->click();
        }
        UiPrompts::presetExistingDirectory(folder);
        window.ui->pushButton_17->click();
        if (retry)
            window.pushButton_retryFailed->click();
        else
            window.ui->pushButton_14->click();
        const auto finish = [&] {
            say(QStringLiteral("log:\n") + window.ui->textBrowser->toPlainText());
            say(QStringLiteral("end"));
            window.ui->pushButton_2->click();
        };
        if (!window.pl_backend) {
            finish();
            return;
        }
        say(QStringLiteral("started"));
        QObject::connect(window.pl_backend, &Worker::data, &window, [&, finish](const ResultMap &map) {
            say(QStringLiteral("report %1").arg(map["code"].get<int>()));
            if (jsonKeyEquals(map, "code", 0))
                QTimer::singleShot(0, &window, finish);
        });
    });
    return finishAfterEventLoop(app.exec());
}
