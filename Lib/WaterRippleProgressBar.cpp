#include "WaterRippleProgressBar.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>
#include <cmath>

WaterRippleProgressBar::WaterRippleProgressBar(QWidget *parent)
    : QProgressBar(parent), _updateTimer(new QTimer(this)) {
    connect(_updateTimer, &QTimer::timeout, this, QOverload<>::of(&QWidget::update));
    _updateTimer->start(100);
}

void WaterRippleProgressBar::setRange(int minimum, int maximum) {
    if (minimum == 0 && maximum == 0)
        return;
    QProgressBar::setRange(minimum, maximum);
}

void WaterRippleProgressBar::setMinimum(int minimum) {
    if (minimum == 0 && maximum() == 0)
        return;
    QProgressBar::setMinimum(minimum);
}

void WaterRippleProgressBar::setMaximum(int maximum) {
    if (maximum == 0 && minimum() == 0)
        return;
    QProgressBar::setMaximum(maximum);
}

void WaterRippleProgressBar::setWaterHeight(double height) {
    waterHeight = height;
    update();
}

void WaterRippleProgressBar::setWaterDensity(double density) {
    waterDensity = density;
    update();
}

void WaterRippleProgressBar::setStyleType(int type) {
    styleType = type;
    update();
}

QSize WaterRippleProgressBar::sizeHint() const {
    return QSize(100, 100);
}

void WaterRippleProgressBar::paintEvent(QPaintEvent *) {
    if (minimum() == 0 && maximum() == 0)
        return;
    const int width = this->width();
    const int height = this->height();
    // Share of the height above the water line. A range of one value has no
    // level of its own: it is drawn full.
    const double percent =
        maximum() == minimum() ? 0.0 : 1.0 - double(value() - minimum()) / double(maximum() - minimum());
    const double w = 6 * waterDensity * M_PI / width;
    const double amplitude = height * waterHeight / 26;
    const double k = height * percent;

    // Every paint moves the waves on, whatever asked for it.
    _offset += 0.6;
    if (_offset > width / 2.0)
        _offset = 0;

    QPainterPath wave1, wave2;
    wave1.moveTo(0, height);
    wave2.moveTo(0, height);
    const double lead = (width / 2.0) * amplitude;
    for (int i = 0; i <= width; ++i) {
        wave1.lineTo(i, amplitude * std::sin(w * i + _offset) + k);
        wave2.lineTo(i, amplitude * std::sin(w * i + _offset + lead) + k);
    }
    wave1.lineTo(width, height);
    wave1.lineTo(0, height);
    wave2.lineTo(width, height);
    wave2.lineTo(0, height);

    QPainterPath shape;
    if (styleType != 0) {
        shape.addRect(0, 0, width, height);
    } else {
        const int radius = std::min(width, height);
        shape.addRoundedRect(0, 0, width, height, radius, radius);
    }

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (styleType == 0)
        painter.setClipPath(shape);
    const std::pair<const QPainterPath *, QColor> fills[] = {
        {&shape, backgroundColor}, {&wave1, waterColor1}, {&wave2, waterColor2}};
    for (const auto &[path, colour] : fills) {
        painter.save();
        painter.setBrush(colour);
        painter.drawPath(*path);
        painter.restore();
    }

    // The text is taken against the maximum alone; a maximum of 0 has no percentage.
    if (!isTextVisible() || maximum() == 0)
        return;
    painter.setPen(textColor);
    QFont font = this->font();
    font.setPixelSize(std::min(width, height) / 2);
    painter.setFont(font);
    const int shown = static_cast<int>(double(value()) / maximum() * 100);
    painter.drawText(rect(), Qt::AlignCenter, QString::asprintf("%d%%", shown));
}
