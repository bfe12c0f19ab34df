#pragma once
// Ticks every 10 ms on the GUI thread and keeps the longest gap between two ticks:
// how long the event loop was kept from running.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

inline constexpr int kProbeMs = 10;

class StallProbe {
public:
    StallProbe() {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(kProbeMs);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longestNs = std::max(longestNs, now - lastNs);
            lastNs = now;
        });
    }
    void start() {
        longestNs = 0;
        clock.start();
        lastNs = 0;
        timer.start();
    }
    // The stall: the longest gap beyond the probe's own interval, in milliseconds.
    double stop() {
        timer.stop();
        const qint64 now = clock.nsecsElapsed();
        longestNs = std::max(longestNs, now - lastNs);
        return std::max(0.0, double(longestNs) / 1e6 - kProbeMs);
    }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 lastNs = 0;
    qint64 longestNs = 0;
};
