#include "worker.h"

#include "failure.h"
#include "service_session.h"

#include <condition_variable>
#include <mutex>
#include <set>

namespace {

// Guards the set of running workers and the quitting flag; sleepers wait on `wake`.
std::mutex registryLock;
std::condition_variable wake;
std::set<Worker *> running;
bool quitting = false;

void unregisterWorker(Worker *worker) {
    {
        std::lock_guard<std::mutex> guard(registryLock);
        running.erase(worker);
    }
    wake.notify_all();
}

} // namespace

Worker::Worker(QObject *parent) : QThread(parent) {
    registerResultMapType();
}

Worker::~Worker() {
    unregisterWorker(this);
}

void Worker::run() {
    try {
        work();
    } catch (...) {
        // At quit every request in flight fails on purpose; that is no failure to log.
        if (!requestsAborted())
            reportCurrentException(QString::fromLatin1(metaObject()->className()));
    }
    unregisterWorker(this);
}

bool Worker::sleepUnlessQuitting(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> guard(registryLock);
    wake.wait_for(guard, duration, [] { return quitting; });
    return !quitting;
}

void startWorker(Worker *worker) {
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    {
        std::lock_guard<std::mutex> guard(registryLock);
        running.insert(worker);
    }
    worker->start();
}

bool shutdownWorkers(std::chrono::milliseconds timeout) {
    abortAllRequests();
    {
        std::lock_guard<std::mutex> guard(registryLock);
        quitting = true;
    }
    wake.notify_all();
    std::unique_lock<std::mutex> guard(registryLock);
    return wake.wait_for(guard, timeout, [] { return running.empty(); });
}

int runningWorkerCount() {
    std::lock_guard<std::mutex> guard(registryLock);
    return int(running.size());
}
