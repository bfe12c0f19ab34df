#include "worker.h"

#include "failure.h"
#include "immortal.h"
#include "service_session.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

namespace {

// The running workers and the quitting flag, under `lock`; sleepers wait on `wake`.
struct Registry {
    std::mutex lock;
    std::condition_variable wake;
    std::set<Worker *> running;
    bool quitting = false;
};
Registry &registry() {
    return immortal<Registry>();
}

void unregisterWorker(Worker *worker) {
    Registry &r = registry();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        r.running.erase(worker);
    }
    r.wake.notify_all();
}

} // namespace

std::atomic<void (*)(Worker &worker)> workerEndProbe{nullptr};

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
    if (auto *probe = workerEndProbe.load())
        probe(*this);
    unregisterWorker(this);
}

bool Worker::sleepUnlessQuitting(std::chrono::milliseconds duration) {
    Registry &r = registry();
    std::unique_lock<std::mutex> guard(r.lock);
    r.wake.wait_for(guard, duration, [&r] { return r.quitting; });
    return !r.quitting;
}

void startWorker(Worker *worker) {
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    {
        Registry &r = registry();
        std::lock_guard<std::mutex> guard(r.lock);
        r.running.insert(worker);
    }
    worker->start();
}

bool shutdownWorkers(std::chrono::milliseconds timeout) {
    abortAllRequests();
    Registry &r = registry();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        r.quitting = true;
    }
    r.wake.notify_all();
    std::unique_lock<std::mutex> guard(r.lock);
    return r.wake.wait_for(guard, timeout, [&r] { return r.running.empty(); });
}

int runningWorkerCount() {
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    return int(r.running.size());
}

void whenEndsWithoutData(Worker *worker, QObject *context, std::function<void()> handler) {
    // Both connections are queued to context's thread, where `data` events are posted
    // before `finished`, so the flag is set before the check runs.
    auto delivered = std::make_shared<bool>(false);
    QObject::connect(worker, &Worker::data, context, [delivered] { *delivered = true; });
    QObject::connect(worker, &QThread::finished, context, [delivered, handler = std::move(handler)] {
        if (!*delivered)
            handler();
    });
}
