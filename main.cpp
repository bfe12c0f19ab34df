#include "function/error_log.h"
#include "function/failure.h"
#include "maingui/application.h"
#include "maingui/main_gui.h"

#include <exception>

int main(int argc, char **argv) {
    // The start-up guard: a failure before the loop runs (the window's construction
    // included) leaves one start-up record and ends the program without a window.
    try {
        setHighDpiAttributes();
        MoxuApplication app(argc, argv);
        applyApplicationFont(app);
        Myui window;
        window.show();
        return finishAfterEventLoop(app.exec());
    } catch (...) {
        appendErrorLog(startupRecord(failureText(std::current_exception())));
        return 1;
    }
}
