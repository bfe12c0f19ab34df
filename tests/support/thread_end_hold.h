#pragma once
// Holds the thread of every worker of one class after its last result, until the test
// releases it: on a loaded machine the end of a run's reports and the end of its thread
// may lie far apart, and the window has to be right in between.
//
//   ThreadEndHold hold("function_zh::BackendThread_piliang");
//   ... the end report has arrived, the thread is still held ...
//   hold.release();
#include "function/worker.h"
#include "support/timing.h"

#include <QByteArray>
#include <QMetaObject>
#include <condition_variable>
#include <mutex>

class ThreadEndHold {
public:
    explicit ThreadEndHold(const char *className) {
        State &s = state();
        {
            std::lock_guard<std::mutex> guard(s.lock);
            s.className = className;
            s.released = false;
            s.held = 0;
        }
        workerEndProbe.store(&ThreadEndHold::probe);
    }
    ~ThreadEndHold() {
        release();
        workerEndProbe.store(nullptr);
    }
    ThreadEndHold(const ThreadEndHold &) = delete;
    ThreadEndHold &operator=(const ThreadEndHold &) = delete;

    // How many threads of the class wait at their end now.
    int held() const {
        State &s = state();
        std::lock_guard<std::mutex> guard(s.lock);
        return s.held;
    }
    // Lets every held thread end, and every later one end unheld.
    void release() {
        State &s = state();
        {
            std::lock_guard<std::mutex> guard(s.lock);
            s.released = true;
        }
        s.wake.notify_all();
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable wake;
        QByteArray className;
        bool released = true;
        int held = 0;
    };
    // Lives to the program's end: a thread may still leave the probe after the hold is gone.
    static State &state() {
        static State *s = new State;
        return *s;
    }
    static void probe(Worker &worker) {
        State &s = state();
        std::unique_lock<std::mutex> guard(s.lock);
        if (s.released || s.className != worker.metaObject()->className())
            return;
        ++s.held;
        // Never longer than a test waits: a forgotten release must not hang the suite.
        s.wake.wait_for(guard, kMustHappen, [&s] { return s.released; });
        --s.held;
    }
};
