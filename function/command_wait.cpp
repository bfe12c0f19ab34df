#include "command_wait.h"

#include "stop_signal.h"

#include <QTimer>

void runWatchingStop(QEventLoop &loop, const std::function<void()> &onStop) {
    // The handler may only raise a flag, so the loop looks at it now and then.
    QTimer poll;
    poll.setInterval(50);
    bool seen = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (seen || !stopRequested())
            return;
        seen = true;
        onStop();
    });
    poll.start();
    loop.exec();
}
