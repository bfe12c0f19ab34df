#pragma once
// Carries a worker's maps to the thread its object lives on (the GUI thread), in order.
// A queued signal per map woke that thread once a map, and on a fast service every
// wake-up cost the worker about a fifth of its time per request. Here the first map of
// a stream wakes it at once; the ones after it are collected and delivered together,
// a frame's worth at a time, for as long as they keep coming.
#include "result_map.h"

#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <mutex>

class ResultRelay : public QObject {
public:
    using Deliver = std::function<void(const ResultMap &)>;
    // Delivers on the thread that makes the relay.
    explicit ResultRelay(Deliver deliver, QObject *parent = nullptr);

    // From any thread.
    void push(ResultMap map);
    // From the pushing thread once it pushes no more: everything pushed so far is
    // delivered before any event that thread posts later (a worker's `finished`).
    void flush();

    // Flushes the relay when it goes out of scope: a worker's maps reach the receiver
    // before its `finished`, however its work() returns, a failure's exception included.
    class FlushOnReturn {
    public:
        explicit FlushOnReturn(ResultRelay &relay) : relay(relay) {}
        ~FlushOnReturn() { relay.flush(); }
        FlushOnReturn(const FlushOnReturn &) = delete;
        FlushOnReturn &operator=(const FlushOnReturn &) = delete;

    private:
        ResultRelay &relay;
    };

    // A frame at 60 Hz: drawing the table more often than the screen shows it cost the
    // GUI thread more than the rows themselves.
    static constexpr int kCollectMs = 16;
    // The longest a delivery keeps the thread from its other events (painting, input)
    // while maps keep coming faster than the receiver takes them.
    static constexpr int kTurnMs = 8;

private:
    void drain();

    const Deliver deliver;
    QTimer collecting; // runs while maps keep coming; pushes meanwhile wake no one
    std::mutex lock;
    std::deque<ResultMap> queue;
    bool awake = false;   // a drain is posted or the collecting timer runs
    bool flushed = false; // the pusher is done: the next drain delivers everything
};
