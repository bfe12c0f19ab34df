#pragma once
// Runs the GUI thread's events until `done` holds or `timeoutMs` has passed.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

// Sleeps between events as the program's own loop does. processEvents with a time
// limit drops WaitForMoreEvents: the GUI thread spun, and fought the worker for the
// lock on its posted events, which cost the worker a fifth of its time per piece.
inline void runEventsUntil(const std::function<bool()> &done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    QTimer tick; // wakes the loop for the time limit when nothing else does
    tick.start(20);
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}
