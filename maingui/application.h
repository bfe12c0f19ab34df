#pragma once
// The program's QApplication: a failure thrown out of an event handler or a slot
// goes to the failure handler (catch_exceptions) instead of ending the program.
#include <QApplication>
#include <chrono>
#include <functional>

class MoxuApplication : public QApplication {
    Q_OBJECT
public:
    MoxuApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Sets Qt's high-DPI attributes; call before any application object exists.
void setHighDpiAttributes();
// Chinese in Simplified forms where the Noto CJK font is installed (Linux), at 9 pt.
void applyApplicationFont(QApplication &app);

// The start-up guard around the program's start (attributes, application, window,
// event loop): a failure raised by `start` itself leaves one start-up record in
// info/error.log and gives exit status 1; otherwise `start`'s result is returned.
int runGuarded(const std::function<int()> &start);

// After the event loop: gives running workers `grace` to end. When one is still
// running (blocked where nothing can wake it), the process ends at once with `rc`
// after flushing, so that no running QThread is ever destroyed. Returns rc otherwise.
int finishAfterEventLoop(int rc, std::chrono::milliseconds grace = std::chrono::milliseconds(800));
