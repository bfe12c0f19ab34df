#include "result_relay.h"

#include "failure.h"

ResultRelay::ResultRelay(Deliver deliver, QObject *parent) : QObject(parent), deliver(std::move(deliver)) {
    collecting.setSingleShot(true);
    collecting.setInterval(kCollectMs);
    connect(&collecting, &QTimer::timeout, this, &ResultRelay::drain);
}

void ResultRelay::push(ResultMap map) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        queue.push_back(std::move(map));
        wake = !awake;
        awake = true;
    }
    if (wake)
        QMetaObject::invokeMethod(this, &ResultRelay::drain, Qt::QueuedConnection);
}

void ResultRelay::flush() {
    bool pending = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        pending = !queue.empty();
        awake = awake || pending;
    }
    if (pending)
        QMetaObject::invokeMethod(this, &ResultRelay::drain, Qt::QueuedConnection);
}

void ResultRelay::drain() {
    bool delivered = false;
    for (;;) {
        ResultMap map;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (queue.empty()) {
                if (!delivered && !collecting.isActive())
                    awake = false; // a quiet interval: the next map wakes this thread again
                break;
            }
            map = std::move(queue.front());
            queue.pop_front();
        }
        delivered = true;
        // One at a time, so that a receiver that runs a nested event loop still sees
        // the maps in order. A receiver's failure costs only its own map, as a queued
        // signal's would.
        try {
            deliver(map);
        } catch (...) {
            reportCurrentException(QStringLiteral("event handler"));
        }
    }
    if (delivered)
        collecting.start();
}
