#include "result_relay.h"

#include "failure.h"

#include <QElapsedTimer>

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
        flushed = false;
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
        flushed = true;
        awake = awake || pending;
    }
    if (pending)
        QMetaObject::invokeMethod(this, &ResultRelay::drain, Qt::QueuedConnection);
}

void ResultRelay::drain() {
    QElapsedTimer spent;
    spent.start();
    bool delivered = false;
    bool more = false;
    for (;;) {
        ResultMap map;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (queue.empty()) {
                if (!delivered && !collecting.isActive())
                    awake = false; // a quiet interval: the next map wakes this thread again
                break;
            }
            // A receiver slower than the maps come kept the thread here for as long as they
            // came, the window frozen meanwhile. Not once the pusher is done: what it posts
            // next must find every map delivered, and a drain put off would come after it.
            if (delivered && !flushed && spent.elapsed() >= kTurnMs) {
                more = true;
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
    if (more)
        collecting.start(0); // after the events that waited meanwhile
    else if (delivered)
        collecting.start(kCollectMs);
}
