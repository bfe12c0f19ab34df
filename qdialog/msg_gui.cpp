#include "msg_gui.h"

#include <QGridLayout>

WinForm::WinForm(int x, int y, const QString &text, const QString &image)
    : QMainWindow(nullptr), posX(x + OffsetX), posY(y + OffsetY), text_(text), image_(image) {
    setup_ui();
    add_shadow();
}

void WinForm::setup_ui() {
    setAttribute(Qt::WA_TranslucentBackground);
    // A toast must not take the keyboard from whatever the user is typing into.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setGeometry(posX, posY, Width, Height);
    setWindowFlags(Qt::FramelessWindowHint);

    base_widget = new QWidget(this);
    base_widget->setObjectName("base_widget");
    base_widget->setAttribute(Qt::WA_TranslucentBackground);
    auto *grid = new QGridLayout(base_widget);
    main_widget = new QWidget(base_widget);
    main_widget->setObjectName("main_widget");
    main_widget->setStyleSheet("QWidget{background-color:rgb(255,255,255);}");
    grid->addWidget(main_widget);
    setCentralWidget(base_widget);

    lb_icon = new QLabel(this);
    lb_icon->setGeometry(14, 14, 36, 36);
    lb_icon->setStyleSheet(image_);

    lb = new QLabel(this);
    lb->setGeometry(56, 5, 254, 55);
    lb->setTextFormat(Qt::RichText);
    lb->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lb->setWordWrap(true);
    lb->setText(QStringLiteral("<html><head/><body><p align=\"left\">%1</p></body></html>").arg(text_));

    timer = new QTimer(this);
    timer->setInterval(LifetimeMs);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &QWidget::close);
    timer->start();
}

void WinForm::add_shadow() {
    effect_shadow = new QGraphicsDropShadowEffect(this);
    effect_shadow->setOffset(0, 1);
    effect_shadow->setBlurRadius(20);
    effect_shadow->setColor(Qt::gray);
    setGraphicsEffect(effect_shadow);
}
