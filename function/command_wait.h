#pragma once
// Waiting on the command line's event loop while a stop signal may come.
#include <QEventLoop>
#include <functional>

// Runs `loop` until it quits. When a stop signal comes (stop_signal.h), `onStop` is
// called once, from the loop; whether the loop then quits is its business.
void runWatchingStop(QEventLoop &loop, const std::function<void()> &onStop);
