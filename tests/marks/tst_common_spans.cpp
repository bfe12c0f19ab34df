// The blocks behind the "标出相同内容" marks: the same blocks and the same
// ratio as the measure itself, and the spans they become in each text.
#include "function/common_spans.h"
#include "function/similarity.h"
#include "function/similarity_reference.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cstring>
#include <random>

using Blocks = std::vector<MatchingBlock>;
using Spans = std::vector<TextSpan>;
Q_DECLARE_METATYPE(Blocks)
Q_DECLARE_METATYPE(Spans)

namespace {
bool sameBits(double x, double y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
}

QString describe(const Blocks &blocks) {
    QStringList parts;
    for (const MatchingBlock &m : blocks)
        parts << QStringLiteral("(%1,%2,%3)").arg(m.a).arg(m.b).arg(m.size);
    return parts.join(' ');
}

QString describe(const Spans &spans) {
    QStringList parts;
    for (const TextSpan &s : spans)
        parts << QStringLiteral("[%1+%2]").arg(s.start).arg(s.length);
    return parts.join(' ');
}

QString readFixture(const QString &name) {
    QFile file(QStringLiteral(MOXU_FIXTURES "/similarity/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

class TestCommonSpans : public QObject {
    Q_OBJECT
private slots:
    void blocksAreTheMeasuresOwn_data();
    void blocksAreTheMeasuresOwn();
    void spans_data();
    void spans();
};

void TestCommonSpans::blocksAreTheMeasuresOwn_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("rewrite");
    QFile file(QStringLiteral(MOXU_FIXTURES "/similarity/pairs.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    for (const QJsonValue &value : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonObject row = value.toObject();
        QTest::newRow(row.value("name").toString().toUtf8().constData())
            << row.value("source").toString() << row.value("rewrite").toString();
    }
    const QString article = readFixture(QStringLiteral("article_source.txt"));
    const QString rewritten = readFixture(QStringLiteral("article_rewrite.txt"));
    QVERIFY(!article.isEmpty() && !rewritten.isEmpty());
    QTest::newRow("article and its rewrite") << article << rewritten;
    QTest::newRow("article and its rewrite, swapped") << rewritten << article;
    // Texts without surrogates take the matcher's UTF-16 path, the others the
    // code-point path; lengths around 200 cross the popular-character threshold.
    std::mt19937 rng(1224);
    const QStringList pools = {QStringLiteral("的一是了ab"), QStringLiteral("的一是😀𝄞")};
    for (int n = 0; n < 40; ++n) {
        const QString &pool = pools[n % 2];
        const std::u32string points = pool.toStdU32String();
        auto draw = [&](int length) {
            std::u32string s;
            for (int i = 0; i < length; ++i)
                s.push_back(points[std::uniform_int_distribution<size_t>(0, points.size() - 1)(rng)]);
            return s;
        };
        std::u32string a = draw(std::uniform_int_distribution<int>(150, 260)(rng)), b = a;
        for (int e = 0; e < 20; ++e) {
            const size_t at = std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng);
            b.replace(at, std::min(b.size() - at, size_t(3)),
                      draw(std::uniform_int_distribution<int>(0, 4)(rng)));
        }
        QTest::addRow("random pair %d over %s", n, n % 2 ? "surrogates" : "the BMP")
            << QString::fromStdU32String(a) << QString::fromStdU32String(b);
    }
}

void TestCommonSpans::blocksAreTheMeasuresOwn() {
    QFETCH(QString, source);
    QFETCH(QString, rewrite);
    const SimilarityMatch match = similarityMatch(source, rewrite);
    const std::u32string a = toCodePoints(source), b = toCodePoints(rewrite);
    const Blocks expected = matchingBlocksReference(a, b);
    QVERIFY2(match.blocks == expected, qPrintable(describe(match.blocks) + " != " + describe(expected)));
    // The ratio of the same pass is the gauge's ratio, to the bit.
    QVERIFY(sameBits(match.ratio, similarityRatio(source, rewrite)));
    QVERIFY(sameBits(match.ratio, similarityRatioReference(a, b)));
}

void TestCommonSpans::spans_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("rewrite");
    QTest::addColumn<Blocks>("blocks");
    QTest::addColumn<Spans>("sourceSpans");
    QTest::addColumn<Spans>("rewriteSpans");
    const QString plain = QStringLiteral("abcdefghij");
    QTest::newRow("four kept, three dropped")
        << plain << plain << Blocks{{0, 0, 3}, {4, 5, 4}} << Spans{{4, 4}} << Spans{{5, 4}};
    QTest::newRow("blocks touching in both texts are one run")
        << plain << plain << Blocks{{0, 0, 2}, {2, 2, 2}, {6, 6, 1}} << Spans{{0, 4}} << Spans{{0, 4}};
    QTest::newRow("touching in one text only stays apart")
        << plain << plain << Blocks{{0, 0, 2}, {2, 3, 2}} << Spans{} << Spans{};
    // 😀 and 𝄞 take two UTF-16 units each, as in the text documents.
    QTest::newRow("surrogate pairs before a run") << QStringLiteral("😀abcd") << QStringLiteral("xx😀😀abcd")
                                                  << Blocks{{1, 4, 4}} << Spans{{2, 4}} << Spans{{6, 4}};
    QTest::newRow("a run holding surrogate pairs") << QStringLiteral("z😀𝄞ab") << QStringLiteral("😀xy😀𝄞ab")
                                                   << Blocks{{1, 3, 4}} << Spans{{1, 6}} << Spans{{4, 6}};
    QTest::newRow("a pair counts as one code point towards the four")
        << QStringLiteral("😀abc") << QStringLiteral("😀abc") << Blocks{{0, 0, 1}, {1, 1, 3}} << Spans{{0, 5}}
        << Spans{{0, 5}};
    QTest::newRow("a block past the end of the texts is ignored")
        << QStringLiteral("abcdxy") << QStringLiteral("abcdxy") << Blocks{{0, 0, 4}, {5, 5, 4}}
        << Spans{{0, 4}} << Spans{{0, 4}};
    QTest::newRow("no blocks") << plain << QString() << Blocks{} << Spans{} << Spans{};
}

void TestCommonSpans::spans() {
    QFETCH(QString, source);
    QFETCH(QString, rewrite);
    QFETCH(Blocks, blocks);
    QFETCH(Spans, sourceSpans);
    QFETCH(Spans, rewriteSpans);
    const CommonSpans got = commonSpans(source, rewrite, blocks);
    QVERIFY2(got.source == sourceSpans, qPrintable(describe(got.source)));
    QVERIFY2(got.rewrite == rewriteSpans, qPrintable(describe(got.rewrite)));
}

QTEST_APPLESS_MAIN(TestCommonSpans)
#include "tst_common_spans.moc"
