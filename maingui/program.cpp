#include "program.h"

#include "application.h"
#include "function/batch_command.h"
#include "function/program_usage.h"
#include "main_gui.h"

std::function<void(QWidget &window)> windowConstructionProbe;

int runProgram(int &argc, char **argv) {
    // A failure before the loop runs (the window's construction included) ends the
    // program without a window; failures inside the loop go to catch_exceptions.
    return runGuarded([&] {
        // Only an explicit --batch, --help or --version runs without a window; any other
        // command line is Qt's.
        if (isBatchCommandLine(argc, argv))
            return runBatchCommand(argc, argv);
        if (const std::optional<int> status = runInformationCommand(argc, argv))
            return *status;
        setHighDpiAttributes();
        MoxuApplication app(argc, argv);
        applyApplicationFont(app);
        Myui window;
        window.show();
        return finishAfterEventLoop(app.exec());
    });
}
