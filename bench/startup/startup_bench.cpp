// Start-up cost of the main window against a bare QMainWindow of the same size,
// started the same way: time from entering main() to the first painted frame, and
// resident memory at that moment. One process per measurement (run.sh repeats it).
//   startup_bench myui|bare
#include "maingui/application.h"
#include "maingui/main_gui.h"

#include <QFile>
#include <QMainWindow>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {
using Clock = std::chrono::steady_clock;

long residentKilobytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Reports once the first paint of the window has been handled.
class FirstPaint : public QObject {
public:
    FirstPaint(Clock::time_point start, const char *mode) : start_(start), mode_(mode) {}
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [this] {
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
                std::printf("%s startup_ms=%.2f rss_kb=%ld\n", mode_, ms, residentKilobytes());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    Clock::time_point start_;
    const char *mode_;
    bool seen_ = false;
};
} // namespace

int main(int argc, char **argv) {
    const Clock::time_point start = Clock::now();
    const bool myui = argc > 1 && qstrcmp(argv[1], "myui") == 0;
    setHighDpiAttributes();
    MoxuApplication app(argc, argv);
    applyApplicationFont(app);

    std::unique_ptr<QWidget> window;
    if (myui) {
        window = std::make_unique<Myui>();
    } else {
        auto bare = std::make_unique<QMainWindow>();
        bare->setWindowFlags(Qt::FramelessWindowHint);
        bare->resize(1208, 799);
        window = std::move(bare);
    }
    FirstPaint probe(start, myui ? "myui" : "bare");
    window->installEventFilter(&probe); // installed last, so it sees paints before the overlay's filter
    window->show();
    const int rc = app.exec();
    return finishAfterEventLoop(rc);
}
