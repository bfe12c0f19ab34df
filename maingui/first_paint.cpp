#include "first_paint.h"

#include <QEvent>
#include <QTimer>

namespace {
class FirstPaintFilter : public QObject {
public:
    FirstPaintFilter(QWidget *widget, std::function<void()> work) : QObject(widget), work(std::move(work)) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && work) {
            // Posted, so that it runs once this paint has been flushed to the screen.
            QTimer::singleShot(0, watched, std::move(work));
            work = nullptr;
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> work;
};
} // namespace

void afterFirstPaint(QWidget *widget, std::function<void()> work) {
    widget->installEventFilter(new FirstPaintFilter(widget, std::move(work)));
}
