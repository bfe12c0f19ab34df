#include "loading.h"

#include <QHBoxLayout>
#include <QWidget>

LoadingMask::LoadingMask(QWidget *parent, const QString &gifPath) : QMainWindow(parent) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);

    auto *background = new QWidget(this);
    background->setObjectName("background");
    background->setStyleSheet("QWidget#background{background-color: rgba(46,46,46, 50%);}");
    auto *layout = new QHBoxLayout(background);

    label_ = new QLabel(background);
    label_->setFixedSize(60, 60);
    label_->setAttribute(Qt::WA_TranslucentBackground);
    label_->setScaledContents(true);
    layout->addWidget(label_, 0, Qt::AlignCenter);
    setCentralWidget(background);

    movie_ = new QMovie(gifPath, QByteArray(), this);
    label_->setMovie(movie_);
    movie_->start();

    if (parent)
        parent->installEventFilter(this);
}

void LoadingMask::show() {
    QMainWindow::show();
    moveWithParent();
}

void LoadingMask::close() {
    hide();
}

void LoadingMask::moveWithParent() {
    QWidget *window = parentWidget();
    if (!window || !window->isVisible())
        return;
    const QRect area = window->geometry();
    move(area.topLeft());
    setFixedSize(area.width(), area.height());
}

bool LoadingMask::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget()) {
        switch (event->type()) {
        case QEvent::Close:
            // Handled here, but the event stays accepted, so the parent still closes.
            close();
            return true;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint:
            moveWithParent();
            return true;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
