#include "program.h"

#include "application.h"
#include "main_gui.h"

std::function<void(QWidget &window)> windowConstructionProbe;

int runProgram(int &argc, char **argv) {
    // A failure before the loop runs (the window's construction included) ends the
    // program without a window; failures inside the loop go to catch_exceptions.
    return runGuarded([&] {
        setHighDpiAttributes();
        MoxuApplication app(argc, argv);
        applyApplicationFont(app);
        Myui window;
        window.show();
        return finishAfterEventLoop(app.exec());
    });
}
