#pragma once
// The worker pattern: one QThread object per request (or series of requests),
// inputs copied in at construction, results out through the one signal `data`.
//
// Error contract: what a worker's own table catches becomes a ResultMap; any other
// exception leaving work() is handed to the failure handler (catch_exceptions) on the
// worker's thread and the worker emits nothing more.
#include "result_map.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>

class Worker : public QThread {
    Q_OBJECT
public:
    explicit Worker(QObject *parent = nullptr);
    ~Worker() override;

signals:
    void data(const ResultMap &map);

protected:
    virtual void work() = 0;
    // Sleeps, but returns false at once when the program is quitting.
    static bool sleepUnlessQuitting(std::chrono::milliseconds duration);

private:
    void run() final;
};

// Batch and detection workers: the GUI thread sets the flag, the run reads it before each item.
class CancellableWorker : public Worker {
    Q_OBJECT
public:
    using Worker::Worker;
    void cancel() { isCancel.store(true); }
    bool cancelled() const { return isCancel.load(); }

protected:
    std::atomic<bool> isCancel{false};
};

// Starts a worker whose `data` is already connected. The worker deletes itself
// (deleteLater) once its run has ended, so a replaced worker lives on until then.
void startWorker(Worker *worker);
// At quit: aborts every request, wakes sleeping workers and waits up to `timeout`
// for running workers. Returns true when none is left running.
bool shutdownWorkers(std::chrono::milliseconds timeout);
int runningWorkerCount();

// A test's way to hold a worker's thread after its last result and before the thread
// ends, so that what the window does between the two can be seen. Called on the
// worker's thread; the program never sets it.
extern std::atomic<void (*)(Worker &worker)> workerEndProbe;

// Runs `handler` on context's thread once the worker's run has ended without emitting
// `data` at all (a failure went to the failure handler), so that the window can
// release what it holds for the outcome. Connect before the worker starts.
void whenEndsWithoutData(Worker *worker, QObject *context, std::function<void()> handler);
