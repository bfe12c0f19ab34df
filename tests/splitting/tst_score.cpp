// The running score: its rounding, its text and the rich text the page shows.
#include "function/detection_view.h"
#include "function/splitting.h"

#include <QtTest>
#include <cmath>
#include <stdexcept>

class TestScore : public QObject {
    Q_OBJECT
private slots:
    void rounding_data();
    void rounding();
    void text_data();
    void text();
    void richTextByThreshold_data();
    void richTextByThreshold();
    void noPiecesIsRefused();
};

void TestScore::rounding_data() {
    QTest::addColumn<double>("sum");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<double>("score");
    // Doubles that are exactly half-way at the second decimal go to the even digit.
    QTest::newRow("549 / 8 = 68.625 exactly: down to 68.62") << 549.0 << 8 << 68.62;
    QTest::newRow("551 / 8 = 68.875 exactly: up to 68.88") << 551.0 << 8 << 68.88;
    QTest::newRow("1 / 8 = 0.125 exactly: down to 0.12") << 1.0 << 8 << 0.12;
    QTest::newRow("3 / 8 = 0.375 exactly: up to 0.38") << 3.0 << 8 << 0.38;
    // Quotients that print as a half but lie on one side of it as doubles; scaling
    // by 100 before rounding gets every one of these wrong.
    QTest::newRow("1 / 40 lies just above 0.025: 0.03") << 1.0 << 40 << 0.03;
    QTest::newRow("3 / 40 lies just below 0.075: 0.07") << 3.0 << 40 << 0.07;
    QTest::newRow("7 / 40 lies just below 0.175: 0.17") << 7.0 << 40 << 0.17;
    QTest::newRow("9 / 40 lies just above 0.225: 0.23") << 9.0 << 40 << 0.23;
    QTest::newRow("1.005 lies below the half: 1.0") << 1.005 << 1 << 1.0;
    QTest::newRow("2.675 lies below the half: 2.67") << 2.675 << 1 << 2.67;
    // Ordinary runs.
    QTest::newRow("80 / 3") << 80.0 << 3 << 26.67;
    QTest::newRow("140 / 3") << 140.0 << 3 << 46.67;
    QTest::newRow("a stopped run: 170 / 10") << 170.0 << 10 << 17.0;
    QTest::newRow("nothing rated") << 0.0 << 5 << 0.0;
    QTest::newRow("a whole number stays") << 100.0 << 1 << 100.0;
    QTest::newRow("a negative sum rounds symmetrically") << -3.0 << 40 << -0.07;
}

void TestScore::rounding() {
    QFETCH(double, sum);
    QFETCH(int, pieces);
    QFETCH(double, score);
    // Exactly the double nearest to the two-decimal value, not just close to it.
    QCOMPARE(runningScore(sum, pieces), score);
}

void TestScore::text_data() {
    QTest::addColumn<double>("score");
    QTest::addColumn<QString>("text");
    QTest::newRow("a whole number keeps one decimal") << 85.0 << "85.0";
    QTest::newRow("one decimal") << 42.5 << "42.5";
    QTest::newRow("two decimals") << 66.67 << "66.67";
    QTest::newRow("zero") << 0.0 << "0.0";
    QTest::newRow("a hundred") << 100.0 << "100.0";
    QTest::newRow("a rounded half") << runningScore(549, 8) << "68.62";
    QTest::newRow("small") << 0.03 << "0.03";
}

void TestScore::text() {
    QFETCH(double, score);
    QFETCH(QString, text);
    QCOMPARE(scoreText(score), text);
}

void TestScore::richTextByThreshold_data() {
    QTest::addColumn<double>("score");
    QTest::addColumn<QString>("html");
    const QString red = QStringLiteral("<html><head/><body><p><span style=\" font-size:24pt;font-weight:400;"
                                       "color:rgb(255, 0, 0)\">%1%</span></p></body></html>");
    const QString orange =
        QStringLiteral("<html><head/><body><p><span style=\" font-size:24pt;font-weight:400;"
                       "color:rgb(255, 164, 2)\">%1%</span></p></body></html>");
    const QString green =
        QStringLiteral("<html><head/><body><p><span style=\" font-size:24pt;font-weight:400;"
                       "color:rgb(0, 150,136)\">%1%</span></p></body></html>");
    QTest::newRow("54.99 is red") << 54.99 << red.arg("54.99");
    QTest::newRow("55 is orange") << 55.0 << orange.arg("55.0");
    QTest::newRow("69.99 is orange") << 69.99 << orange.arg("69.99");
    QTest::newRow("70 is green") << 70.0 << green.arg("70.0");
    QTest::newRow("17.0 after a stopped run is red") << 17.0 << red.arg("17.0");
}

void TestScore::richTextByThreshold() {
    QFETCH(double, score);
    QFETCH(QString, html);
    QCOMPARE(scoreRichText(score), html);
}

void TestScore::noPiecesIsRefused() {
    QVERIFY_EXCEPTION_THROWN(runningScore(10, 0), std::invalid_argument);
}

QTEST_GUILESS_MAIN(TestScore)
#include "tst_score.moc"
