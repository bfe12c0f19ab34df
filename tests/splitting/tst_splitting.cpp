// The two ways a text is cut into pieces for detection.
#include "function/splitting.h"
#include "function/utf8.h"

#include <QtTest>
#include <stdexcept>

using Lengths = QList<int>;
Q_DECLARE_METATYPE(Lengths)

namespace {
// n code points, mixing ASCII, Chinese and a character outside the BMP, so that a
// cut by UTF-16 units instead of code points shows.
QString sample(int n) {
    const QStringList alphabet = {QStringLiteral("a"), QStringLiteral("字"), QStringLiteral("😀"),
                                  QStringLiteral("，"), QStringLiteral("B")};
    QString text;
    for (int i = 0; i < n; ++i)
        text += alphabet.at(i % alphabet.size());
    return text;
}
} // namespace

class TestSplitting : public QObject {
    Q_OBJECT
private slots:
    void atPunctuation_data();
    void atPunctuation();
    void byWidth_data();
    void byWidth();
    void byWidthCountsCodePoints();
    void widthBelowOneIsRefused_data();
    void widthBelowOneIsRefused();
};

void TestSplitting::atPunctuation_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("pieces");
    QTest::newRow("full-width comma and full stop")
        << "你好，世界。再见" << QStringList{"你好", "世界", "再见"};
    QTest::newRow("two commas in a row give an empty piece") << "a,,b" << QStringList{"a", "", "b"};
    QTest::newRow("a separator at the end gives an empty last piece") << "abc," << QStringList{"abc", ""};
    QTest::newRow("a separator at the start gives an empty first piece")
        << "！开头" << QStringList{"", "开头"};
    QTest::newRow("a text of one separator is two empty pieces") << "?" << QStringList{"", ""};
    QTest::newRow("the empty text is one empty piece") << "" << QStringList{""};
    QTest::newRow("no separator: one piece") << "没有标点的一句话" << QStringList{"没有标点的一句话"};
    QTest::newRow("each of the nine separators cuts alone")
        << "1,2，3?4？5!6！7；8;9。0" << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    QTest::newRow("line breaks, stops, 、, colons and quotes do not cut")
        << "a.b、c:d：e\"f“g”h\ni" << QStringList{"a.b、c:d：e\"f“g”h\ni"};
    QTest::newRow("characters outside the BMP pass through") << "😀，𠀀b" << QStringList{"😀", "𠀀b"};
}

void TestSplitting::atPunctuation() {
    QFETCH(QString, text);
    QFETCH(QStringList, pieces);
    QCOMPARE(splitAtPunctuation(text), pieces);
}

void TestSplitting::byWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("length");
    QTest::addColumn<Lengths>("pieceLengths");
    QTest::newRow("width 1, empty text") << 1 << 0 << Lengths{0};
    QTest::newRow("width 1, 10 characters: ten pieces and an empty one")
        << 1 << 10 << Lengths{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    QTest::newRow("width 1, 44 characters") << 1 << 44 << (Lengths() << QVector<int>(44, 1).toList() << 0);
    QTest::newRow("width 1, 50 characters") << 1 << 50 << (Lengths() << QVector<int>(50, 1).toList() << 0);
    QTest::newRow("width 22, empty text") << 22 << 0 << Lengths{0};
    QTest::newRow("width 22, 10 characters: the whole text") << 22 << 10 << Lengths{10};
    QTest::newRow("width 22, 44 characters: the last piece is empty") << 22 << 44 << Lengths{22, 22, 0};
    QTest::newRow("width 22, 50 characters") << 22 << 50 << Lengths{22, 22, 6};
    QTest::newRow("width 99, empty text") << 99 << 0 << Lengths{0};
    QTest::newRow("width 99, 10 characters") << 99 << 10 << Lengths{10};
    QTest::newRow("width 99, 44 characters") << 99 << 44 << Lengths{44};
    QTest::newRow("width 99, 50 characters") << 99 << 50 << Lengths{50};
}

void TestSplitting::byWidth() {
    QFETCH(int, width);
    QFETCH(int, length);
    QFETCH(Lengths, pieceLengths);
    const QString text = sample(length);
    const QStringList pieces = splitByWidth(text, width);
    Lengths got;
    for (const QString &piece : pieces)
        got << int(codePointCount(piece));
    QCOMPARE(got, pieceLengths);
    QCOMPARE(pieces.join(QString()), text);
}

void TestSplitting::byWidthCountsCodePoints() {
    // Four code points in six UTF-16 units: a cut by units would split a surrogate pair.
    QCOMPARE(splitByWidth(QStringLiteral("a😀b😀"), 2), (QStringList{"a😀", "b😀", ""}));
    QCOMPARE(splitByWidth(QStringLiteral("😀😀😀"), 2), (QStringList{"😀😀", "😀"}));
}

void TestSplitting::widthBelowOneIsRefused_data() {
    QTest::addColumn<int>("width");
    QTest::newRow("zero, which the spin box allows") << 0;
    QTest::newRow("negative") << -5;
}

void TestSplitting::widthBelowOneIsRefused() {
    QFETCH(int, width);
    QVERIFY_EXCEPTION_THROWN(splitByWidth(QStringLiteral("abc"), width), std::invalid_argument);
}

QTEST_GUILESS_MAIN(TestSplitting)
#include "tst_splitting.moc"
