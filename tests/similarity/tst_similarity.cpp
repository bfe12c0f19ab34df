#include "function/similarity.h"
#include "function/similarity_matcher.h"
#include "function/similarity_reference.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <random>

using Blocks = std::vector<MatchingBlock>;
Q_DECLARE_METATYPE(Blocks)
Q_DECLARE_METATYPE(std::u32string)

namespace {

bool sameBits(double x, double y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
}

QString describe(double x) {
    return QString::number(x, 'g', 17);
}

// difflib reports adjacent blocks merged; the matcher keeps them apart.
Blocks merged(const Blocks &blocks) {
    Blocks out;
    for (const MatchingBlock &m : blocks) {
        if (!out.empty() && out.back().a + out.back().size == m.a && out.back().b + out.back().size == m.b)
            out.back().size += m.size;
        else
            out.push_back(m);
    }
    return out;
}

QString describe(const Blocks &blocks) {
    QStringList parts;
    for (const MatchingBlock &m : blocks)
        parts << QStringLiteral("(%1,%2,%3)").arg(m.a).arg(m.b).arg(m.size);
    return parts.join(' ');
}

} // namespace

class TestSimilarity : public QObject {
    Q_OBJECT
private slots:
    void matchesDifflib_data();
    void matchesDifflib();
    void gaugeTruncates_data();
    void gaugeTruncates();
    void codePoints();
    void fastEqualsReference_data();
    void fastEqualsReference();
};

void TestSimilarity::matchesDifflib_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("rewrite");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("gauge");
    QTest::addColumn<Blocks>("blocks");
    QFile file(QStringLiteral(MOXU_FIXTURES "/similarity/pairs.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonArray rows = QJsonDocument::fromJson(file.readAll()).array();
    QVERIFY(rows.size() > 20);
    for (const QJsonValue &value : rows) {
        const QJsonObject row = value.toObject();
        Blocks blocks;
        for (const QJsonValue &b : row.value("blocks").toArray()) {
            const QJsonArray t = b.toArray();
            blocks.push_back({t[0].toInt(), t[1].toInt(), t[2].toInt()});
        }
        // The ratio is kept as a hexadecimal float so that every bit survives.
        const double ratio = std::strtod(row.value("ratio").toString().toLatin1().constData(), nullptr);
        QTest::newRow(row.value("name").toString().toUtf8().constData())
            << row.value("source").toString() << row.value("rewrite").toString() << ratio
            << row.value("gauge").toInt() << blocks;
    }
}

void TestSimilarity::matchesDifflib() {
    QFETCH(QString, source);
    QFETCH(QString, rewrite);
    QFETCH(double, ratio);
    QFETCH(int, gauge);
    QFETCH(Blocks, blocks);
    const double got = similarityRatio(source, rewrite);
    QVERIFY2(sameBits(got, ratio), qPrintable(describe(got) + " != " + describe(ratio)));
    QCOMPARE(gaugeValue(got), gauge);
    const std::u32string a = toCodePoints(source), b = toCodePoints(rewrite);
    for (MatchStrategy strategy :
         {MatchStrategy::Automatic, MatchStrategy::RowScan, MatchStrategy::RunLists}) {
        const Blocks fast = merged(matchingBlocks(a, b, strategy));
        QVERIFY2(fast == blocks, qPrintable(describe(fast) + " != " + describe(blocks)));
    }
    QVERIFY2(merged(matchingBlocksReference(a, b)) == blocks, "reference implementation differs");
    QVERIFY(sameBits(similarityRatioReference(a, b), ratio));
}

void TestSimilarity::gaugeTruncates_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<int>("gauge");
    // Expected values are Python's int(ratio * 100).
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("one") << 1.0 << 100;
    QTest::newRow("two thirds truncates to 66") << 2.0 / 3.0 << 66;
    QTest::newRow("0.29 times 100 is just below 29") << 0.29 << 28;
    QTest::newRow("0.57 times 100 is just below 57") << 0.57 << 56;
    QTest::newRow("0.58 times 100 is just below 58 too") << 0.58 << 57;
    QTest::newRow("0.75 times 100 is exactly 75") << 0.75 << 75;
    QTest::newRow("just below one") << 0.9999999 << 99;
    QTest::newRow("tiny ratio") << 1e-9 << 0;
}

void TestSimilarity::gaugeTruncates() {
    QFETCH(double, ratio);
    QFETCH(int, gauge);
    QCOMPARE(gaugeValue(ratio), gauge);
}

void TestSimilarity::codePoints() {
    const QString text = QStringLiteral("a😀") + QChar(0xD800) + "b" + QChar(0xDC00) + QChar(0xDBFF);
    QCOMPARE(toCodePoints(text), (std::u32string{U'a', 0x1F600, 0xD800, U'b', 0xDC00, 0xDBFF}));
    // Two different lone surrogates are two different characters, as in Python.
    const QString high = QString(QChar(0xD800)) + "x", low = QString(QChar(0xDC00)) + "x";
    QVERIFY(sameBits(similarityRatio(high, low), 0.5));
    QVERIFY(sameBits(similarityRatio(high, high), 1.0));
}

void TestSimilarity::fastEqualsReference_data() {
    QTest::addColumn<std::u32string>("a");
    QTest::addColumn<std::u32string>("b");
    std::mt19937 rng(20261224);
    // Small alphabets make long runs and ties common; lengths around 200 cross
    // the popular threshold; a few mutations keep the texts related.
    const std::u32string pool = U"的一是了ab😀𝄞\xD800";
    for (int n = 0; n < 300; ++n) {
        const size_t alphabet = 2 + size_t(n) % (pool.size() - 1);
        auto draw = [&](int length) {
            std::u32string s;
            for (int i = 0; i < length; ++i)
                s.push_back(pool[std::uniform_int_distribution<size_t>(0, alphabet - 1)(rng)]);
            return s;
        };
        const int la = std::uniform_int_distribution<int>(0, 260)(rng);
        std::u32string a = draw(la), b;
        if (n % 3 == 0) {
            b = draw(std::uniform_int_distribution<int>(150, 260)(rng));
        } else {
            b = a;
            const int edits = std::uniform_int_distribution<int>(1, 30)(rng);
            for (int e = 0; e < edits; ++e) {
                const size_t at = b.empty() ? 0 : std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng);
                const std::u32string piece = draw(std::uniform_int_distribution<int>(0, 6)(rng));
                b.replace(at, std::min(b.size() - at, size_t(std::uniform_int_distribution<int>(0, 5)(rng))),
                          piece);
            }
        }
        QTest::addRow("random pair %d (%d/%d characters over %d)", n, int(a.size()), int(b.size()),
                      int(alphabet))
            << a << b;
    }
}

void TestSimilarity::fastEqualsReference() {
    QFETCH(std::u32string, a);
    QFETCH(std::u32string, b);
    const Blocks expected = matchingBlocksReference(a, b);
    for (MatchStrategy strategy :
         {MatchStrategy::Automatic, MatchStrategy::RowScan, MatchStrategy::RunLists}) {
        const Blocks got = matchingBlocks(a, b, strategy);
        QVERIFY2(got == expected, qPrintable(QStringLiteral("strategy %1: ").arg(int(strategy)) +
                                             describe(got) + " != " + describe(expected)));
    }
    const double reference = similarityRatioReference(a, b);
    QVERIFY(sameBits(similarityRatioCodePoints(a, b), reference));
    const QString qa = QString::fromUcs4(a.data(), int(a.size()));
    const QString qb = QString::fromUcs4(b.data(), int(b.size()));
    QVERIFY(sameBits(similarityRatio(qa, qb), similarityRatioReference(toCodePoints(qa), toCodePoints(qb))));
}

QTEST_APPLESS_MAIN(TestSimilarity)
#include "tst_similarity.moc"
