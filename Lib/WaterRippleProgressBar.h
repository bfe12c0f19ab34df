#pragma once
#include <QColor>
#include <QProgressBar>

class QTimer;

// A progress bar drawn as a tank of water: two green sine waves whose middle
// line stands at the value, moving sideways because every paint shifts their
// phase, and the value as a large percentage in the middle.
class WaterRippleProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit WaterRippleProgressBar(QWidget *parent = nullptr);

    // QProgressBar's versions are not virtual: these hide them so that calls
    // through this class keep the range from becoming 0 to 0 (the busy mode).
    void setRange(int minimum, int maximum);
    void setMinimum(int minimum);
    void setMaximum(int maximum);

    void setWaterHeight(double height);
    void setWaterDensity(double density);
    void setStyleType(int type);

    QSize sizeHint() const override;

    double offset() const { return _offset; }
    QTimer *updateTimer() const { return _updateTimer; }

    // Looks of this instance; the setters above also repaint.
    double waterHeight = 1;  // amplitude = height * waterHeight / 26
    double waterDensity = 1; // 3 * waterDensity full waves across the width
    int styleType = 1;       // 0: rounded shape that clips the waves; otherwise the whole rectangle
    QColor textColor = Qt::white;
    QColor backgroundColor = Qt::gray;
    QColor waterColor1 = QColor(33, 178, 148);
    QColor waterColor2 = QColor(33, 178, 148, 100);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _offset = 0; // phase of the waves in radians
    QTimer *_updateTimer;
};
