#include "Lib/WaterRippleProgressBar.h"
#include "function/similarity.h"
#include "support/timing.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTimer>
#include <QtTest>
#include <cmath>

namespace {

const QColor background(160, 160, 164);
const QColor water(33, 178, 148);

// Renders only what paintEvent draws, onto a transparent image.
QImage render(WaterRippleProgressBar &bar) {
    QImage image(bar.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    bar.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

void save(const QImage &image, const QString &name) {
    const QString dir = QStringLiteral(MOXU_BINARY_DIR "/screens");
    QDir().mkpath(dir);
    image.save(dir + "/gauge_" + name + ".png");
}

bool near(QRgb pixel, const QColor &colour) {
    return qAlpha(pixel) == 255 && qAbs(qRed(pixel) - colour.red()) <= 2 &&
           qAbs(qGreen(pixel) - colour.green()) <= 2 && qAbs(qBlue(pixel) - colour.blue()) <= 2;
}

QString describe(QRgb p) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(qRed(p)).arg(qGreen(p)).arg(qBlue(p)).arg(qAlpha(p));
}

// Only the text shows: black tank, invisible water.
void textOnly(WaterRippleProgressBar &bar) {
    bar.backgroundColor = Qt::black;
    bar.waterColor1 = Qt::transparent;
    bar.waterColor2 = Qt::transparent;
}

QImage expectedText(const WaterRippleProgressBar &bar, const QString &text) {
    QImage image(bar.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(image.rect(), Qt::black);
    painter.setPen(Qt::white);
    QFont font = bar.font();
    font.setPixelSize(std::min(bar.width(), bar.height()) / 2);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, text);
    return image;
}

enum Expect { Outside, Background, Water };
using Probes = QList<QPair<QPoint, int>>;

} // namespace

Q_DECLARE_METATYPE(Probes)

class TestGauge : public QObject {
    Q_OBJECT
private slots:
    void defaults();
    void shapes_data();
    void shapes();
    void text_data();
    void text();
    void hiddenTextDrawsNothing();
    void rangeGuards();
    void phaseAdvancesOnEveryPaint();
    void wavesFollowTheirShape_data();
    void wavesFollowTheirShape();
    void timerRepaints();
};

void TestGauge::defaults() {
    WaterRippleProgressBar bar;
    QCOMPARE(bar.sizeHint(), QSize(100, 100));
    QCOMPARE(bar.minimum(), 0);
    QCOMPARE(bar.maximum(), 100);
    QCOMPARE(bar.styleType, 1);
    QCOMPARE(bar.waterHeight, 1.0);
    QCOMPARE(bar.waterDensity, 1.0);
    QCOMPARE(bar.textColor, QColor(Qt::white));
    QCOMPARE(bar.backgroundColor, background);
    QCOMPARE(bar.waterColor1, QColor(33, 178, 148, 255));
    QCOMPARE(bar.waterColor2, QColor(33, 178, 148, 100));
    QCOMPARE(bar.offset(), 0.0);
    QVERIFY(bar.updateTimer()->isActive());
    QCOMPARE(bar.updateTimer()->interval(), 100);
    QVERIFY(!bar.updateTimer()->isSingleShot());
    QCOMPARE(bar.updateTimer()->parent(), &bar);
}

void TestGauge::shapes_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("value");
    QTest::addColumn<Probes>("probes");
    // At value 50 the water line is half way down; the waves reach height/26 around it.
    QTest::newRow("circle") << QSize(100, 100) << 0 << 50
                            << Probes{{{8, 8}, Outside},      {{92, 8}, Outside},    {{92, 92}, Outside},
                                      {{8, 92}, Outside},     {{50, 3}, Background}, {{20, 20}, Background},
                                      {{50, 44}, Background}, {{50, 57}, Water},     {{80, 80}, Water},
                                      {{50, 97}, Water}};
    // Ends 80 high: the top end runs from y 0 to 80, the bottom one from 140 to 220.
    QTest::newRow("tall shape with half-elliptic ends")
        << QSize(80, 220) << 0 << 50
        << Probes{{{5, 10}, Outside},    {{40, 5}, Background},  {{3, 60}, Background}, {{0, 60}, Outside},
                  {{1, 95}, Background}, {{78, 95}, Background}, {{1, 125}, Water},     {{78, 130}, Water},
                  {{5, 210}, Outside},   {{74, 210}, Outside},   {{40, 215}, Water}};
    QTest::newRow("rectangle") << QSize(100, 100) << 1 << 50
                               << Probes{{{0, 0}, Background}, {{99, 0}, Background}, {{50, 44}, Background},
                                         {{0, 99}, Water},     {{99, 99}, Water},     {{50, 57}, Water}};
    QTest::newRow("full tank: crests cut at the top edge")
        << QSize(100, 100) << 1 << 100 << Probes{{{50, 5}, Water}, {{0, 10}, Water}, {{99, 99}, Water}};
    QTest::newRow("empty tank: only crests above the bottom")
        << QSize(100, 100) << 1 << 0
        << Probes{{{50, 90}, Background}, {{0, 50}, Background}, {{99, 94}, Background}};
}

void TestGauge::shapes() {
    QFETCH(QSize, size);
    QFETCH(int, style);
    QFETCH(int, value);
    QFETCH(Probes, probes);
    WaterRippleProgressBar bar;
    bar.resize(size);
    bar.setStyleType(style);
    bar.setValue(value);
    bar.setTextVisible(false);
    const QImage image = render(bar);
    save(image,
         QStringLiteral("%1x%2_style%3_value%4").arg(size.width()).arg(size.height()).arg(style).arg(value));
    for (const auto &[point, expect] : probes) {
        const QRgb p = image.pixel(point);
        const QString where = QStringLiteral("(%1,%2) is %3").arg(point.x()).arg(point.y()).arg(describe(p));
        switch (expect) {
        case Outside:
            QVERIFY2(qAlpha(p) == 0, qPrintable(where + ", expected outside the shape"));
            break;
        case Background:
            QVERIFY2(near(p, background), qPrintable(where + ", expected background"));
            break;
        case Water:
            QVERIFY2(near(p, water), qPrintable(where + ", expected water"));
            break;
        }
    }
    if (value == 0) {
        // The lowest crests still rise above the bottom edge somewhere.
        bool water = false;
        for (int x = 0; x < size.width(); ++x)
            water |= near(image.pixel(x, size.height() - 1), ::water);
        QVERIFY(water);
    }
}

void TestGauge::text_data() {
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << 100 << 0 << "0%";
    QTest::newRow("thirty-seven") << 0 << 100 << 37 << "37%";
    QTest::newRow("full") << 0 << 100 << 100 << "100%";
    QTest::newRow("a ratio of 0.379 shows 37") << 0 << 100 << gaugeValue(0.379) << "37%";
    QTest::newRow("half of 0 to 75 truncates") << 0 << 75 << 37 << "49%";
    QTest::newRow("taken against the maximum, not the range") << 50 << 200 << 100 << "50%";
}

void TestGauge::text() {
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(QString, text);
    WaterRippleProgressBar bar;
    bar.resize(100, 100);
    bar.setRange(minimum, maximum);
    bar.setValue(value);
    textOnly(bar);
    const QImage image = render(bar);
    save(image, "text_" + QString(text).remove('%'));
    QCOMPARE(image, expectedText(bar, text));
    QVERIFY(image != expectedText(bar, QStringLiteral("%1%").arg(text.chopped(1).toInt() + 1)));
}

void TestGauge::hiddenTextDrawsNothing() {
    WaterRippleProgressBar bar;
    bar.resize(80, 220);
    bar.setValue(37);
    textOnly(bar);
    bar.setTextVisible(false);
    const QImage image = render(bar);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(image.pixel(x, y), qRgba(0, 0, 0, 255));
    bar.setTextVisible(true);
    QVERIFY(render(bar) != image);
}

void TestGauge::rangeGuards() {
    WaterRippleProgressBar bar;
    bar.setRange(0, 0);
    QCOMPARE(bar.minimum(), 0);
    QCOMPARE(bar.maximum(), 100);
    bar.setMaximum(0);
    QCOMPARE(bar.maximum(), 100);
    bar.setRange(-10, 0);
    QCOMPARE(bar.minimum(), -10);
    QCOMPARE(bar.maximum(), 0);
    bar.setMinimum(0);
    QCOMPARE(bar.minimum(), -10);
    bar.setMinimum(-5);
    QCOMPARE(bar.minimum(), -5);
    bar.setRange(0, 50);
    bar.setMinimum(0);
    bar.setMaximum(80);
    QCOMPARE(bar.minimum(), 0);
    QCOMPARE(bar.maximum(), 80);
    // Value outside the range stays ignored, as in every progress bar.
    bar.setValue(20);
    bar.setValue(81);
    QCOMPARE(bar.value(), 20);
}

void TestGauge::phaseAdvancesOnEveryPaint() {
    WaterRippleProgressBar bar;
    bar.updateTimer()->stop();
    bar.resize(80, 220);
    render(bar);
    QCOMPARE(bar.offset(), 0.6);
    bar.setValue(30);
    render(bar);
    QVERIFY(qAbs(bar.offset() - 1.2) < 1e-9);
    // 0.6 * 67 = 40.2 is the first value above half the width.
    for (int paint = 3; paint <= 66; ++paint)
        render(bar);
    QVERIFY(qAbs(bar.offset() - 39.6) < 1e-9);
    render(bar);
    QCOMPARE(bar.offset(), 0.0);
    render(bar);
    QCOMPARE(bar.offset(), 0.6);
}

void TestGauge::wavesFollowTheirShape_data() {
    QTest::addColumn<double>("height");  // waterHeight
    QTest::addColumn<double>("density"); // waterDensity
    QTest::addColumn<bool>("second");    // probe the second wave instead of the first
    QTest::newRow("waterHeight scales the amplitude") << 3.0 << 1.0 << false;
    QTest::newRow("waterDensity scales the frequency") << 1.0 << 2.5 << false;
    QTest::newRow("the second wave leads by half the width times the amplitude") << 1.0 << 1.0 << true;
}

// Each wave's edge, column by column, against its curve: amplitude height * waterHeight / 26,
// angular frequency 6 * pi * waterDensity / width, and for the second wave a phase lead of
// width / 2 * amplitude. One wave at a time is opaque, the other invisible.
void TestGauge::wavesFollowTheirShape() {
    QFETCH(double, height);
    QFETCH(double, density);
    QFETCH(bool, second);
    const QColor tank(Qt::black), wave(Qt::red);
    WaterRippleProgressBar bar;
    bar.updateTimer()->stop();
    bar.resize(120, 260);
    bar.setStyleType(1);
    bar.setValue(50);
    bar.setTextVisible(false);
    bar.setWaterHeight(height);
    bar.setWaterDensity(density);
    bar.backgroundColor = tank;
    bar.waterColor1 = second ? Qt::transparent : wave;
    bar.waterColor2 = second ? wave : Qt::transparent;
    const QImage image = render(bar);
    save(image, QStringLiteral("wave_h%1_d%2_%3").arg(height).arg(density).arg(second ? "second" : "first"));

    const double phase = bar.offset(); // the one this paint used
    const auto curve = [&](double amplitude, double frequency, double lead, double x) {
        return amplitude * std::sin(frequency * x + phase + lead) + 260 * 0.5;
    };
    const double amplitude = 260 * height / 26, frequency = 6 * M_PI * density / 120;
    const double lead = second ? 120 / 2.0 * amplitude : 0;
    // The same edge without the rule under test: the probes below must be able to tell them apart.
    const double plainAmplitude = 260.0 / 26, plainFrequency = 6 * M_PI / 120;
    double apart = 0;
    for (int x = 0; x < 120; ++x) {
        // Within a column the edge runs between its ends; stay clear of the antialiased rows.
        const double y0 = curve(amplitude, frequency, lead, x), y1 = curve(amplitude, frequency, lead, x + 1);
        const int above = int(std::floor(std::min(y0, y1))) - 2, below = int(std::ceil(std::max(y0, y1))) + 1;
        const QString where = QStringLiteral("column %1, edge between %2 and %3: ").arg(x).arg(y0).arg(y1);
        QVERIFY2(image.pixel(x, above) == tank.rgba(), qPrintable(where + describe(image.pixel(x, above))));
        QVERIFY2(image.pixel(x, below) == wave.rgba(), qPrintable(where + describe(image.pixel(x, below))));
        const double plain =
            curve(second ? amplitude : plainAmplitude, second ? frequency : plainFrequency, 0, x);
        apart = std::max(apart, std::abs(plain - y0));
    }
    QVERIFY2(apart > 8, qPrintable(QString::number(apart)));
}

void TestGauge::timerRepaints() {
    WaterRippleProgressBar bar;
    bar.resize(80, 220);
    bar.setStyleType(0);
    bar.setValue(37);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar, kMustHappenMs));
    const double start = bar.offset();
    // Without any other cause the timer alone keeps the waves moving.
    QTRY_VERIFY_WITH_TIMEOUT(bar.offset() >= start + 1.8 - 1e-9, kMustHappenMs);
    save(bar.grab().toImage(), "shown_80x220_value37");
}

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestGauge test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_gauge.moc"
