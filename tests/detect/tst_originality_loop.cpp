// A text checked, its weak pieces rewritten and the text checked again until it reaches
// the minimum or the rounds run out: the requests it makes, and where it ends.
#include "detect_fixture.h"
#include "function/mapping_literal.h"
#include "function/originality_loop.h"
#include "function/splitting.h"

#include <QtTest>

namespace {
const QString kConvertPath = QStringLiteral("/function/yjwycapi");

QString contentOf(const RecordedRequest &request) {
    for (const auto &[name, value] : decodeFormBody(request.body.toStdString()))
        if (name == "dict_data")
            return utf8ToQString(readMappingLiteral(utf8ToQString(value)).at("content").get<std::string>());
    return QString();
}

// How the fake rewrites: puts "新" in front, gives the piece back as it was, or refuses.
enum class Rewrites { Prefix, Same, Refused };
// How the fake rates: a rewritten piece high, everything low or high whatever it says, or a
// text low the first time and high once asked again (a service that remembers its rewrites).
enum class Ratings { RewritesRateHigh, AlwaysLow, AlwaysHigh, HighWhenAskedAgain };
} // namespace

Q_DECLARE_METATYPE(Rewrites)
Q_DECLARE_METATYPE(Ratings)

class TestOriginalityLoop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_service.useAsService(); }

    void endsAtTheMinimumOrAfterItsRounds_data() {
        QTest::addColumn<Rewrites>("rewrites");
        QTest::addColumn<Ratings>("ratings");
        QTest::addColumn<int>("maxRounds");
        QTest::addColumn<QString>("finalText");
        QTest::addColumn<double>("score");
        QTest::addColumn<int>("rounds");
        QTest::addColumn<bool>("met");
        QTest::addColumn<QStringList>("requests");
        const QString piece = kPiecePath, end = kEndPath, convert = kConvertPath;
        QTest::newRow("original already: one check and nothing rewritten")
            << Rewrites::Prefix << Ratings::AlwaysHigh << 2 << QStringLiteral("甲，乙。丙") << 90.0 << 0
            << true << QStringList{piece, piece, piece, end};
        QTest::newRow("one round lifts it: only the rewritten pieces are rated again")
            << Rewrites::Prefix << Ratings::RewritesRateHigh << 2 << QStringLiteral("新甲，新乙。新丙")
            << 90.0 << 1 << true
            << QStringList{piece, piece, piece, end, convert, convert, convert, piece, piece, piece, end};
        QTest::newRow("no help: it stops after the rounds given, checked as it then stands")
            << Rewrites::Prefix << Ratings::AlwaysLow << 2 << QStringLiteral("新新甲，新新乙。新新丙") << 40.0
            << 2 << false
            << QStringList{piece, piece, piece,   end,     convert, convert, convert, piece, piece,
                           piece, end,   convert, convert, convert, piece,   piece,   piece, end};
        QTest::newRow("no rounds: a check only")
            << Rewrites::Prefix << Ratings::AlwaysLow << 0 << QStringLiteral("甲，乙。丙") << 40.0 << 0
            << false << QStringList{piece, piece, piece, end};
        QTest::newRow("a rewrite that gives its piece back is still rated again")
            << Rewrites::Same << Ratings::HighWhenAskedAgain << 2 << QStringLiteral("甲，乙。丙") << 90.0 << 1
            << true
            << QStringList{piece, piece, piece, end, convert, convert, convert, piece, piece, piece, end};
        QTest::newRow("refused rewrites keep the text, and the same pieces are not rated twice")
            << Rewrites::Refused << Ratings::AlwaysLow << 1 << QStringLiteral("甲，乙。丙") << 40.0 << 1
            << false << QStringList{piece, piece, piece, end, convert, convert, convert};
    }
    void endsAtTheMinimumOrAfterItsRounds() {
        QFETCH(Rewrites, rewrites);
        QFETCH(Ratings, ratings);
        QFETCH(int, maxRounds);
        serve(rewrites, ratings);
        rewriting::LoopSettings settings;
        settings.maxRounds = maxRounds;
        settings.choice.typeMsg = QStringLiteral("PC客户端批量模式");
        ServiceSession session;
        const rewriting::LoopResult result =
            rewriting::improveOriginality(session, QStringLiteral("甲，乙。丙"), settings);
        QTEST(result.text, "finalText");
        QTEST(result.score, "score");
        QTEST(result.rounds, "rounds");
        QTEST(result.met, "met");
        QFETCH(QStringList, requests);
        QCOMPARE(sentPaths(), requests);
        QCOMPARE(result.rated, int(requests.count(kPiecePath)));
        QCOMPARE(result.rewritten, int(requests.count(kConvertPath)));
        QVERIFY(!result.stopped);
    }

    void byWidthTheScoreIsTheFinalTextsOwn() {
        // A longer rewrite moves every later piece: the score is that of the text as it
        // ends, cut afresh, as a separate detection would cut it.
        serve(Rewrites::Prefix, Ratings::RewritesRateHigh);
        rewriting::LoopSettings settings;
        settings.width = 2;
        settings.maxRounds = 1;
        ServiceSession session;
        const rewriting::LoopResult result =
            rewriting::improveOriginality(session, QStringLiteral("甲乙丙丁"), settings);
        const QStringList pieces = splitByWidth(result.text, 2);
        double sum = 0;
        for (const QString &piece : pieces)
            sum += piece.startsWith(QStringLiteral("新")) ? 90 : 40;
        QCOMPARE(result.score, runningScore(sum, int(pieces.size())));
        QCOMPARE(result.rounds, 1);
    }

    void aStopLeavesEachPieceOldOrNew() {
        serve(Rewrites::Prefix, Ratings::AlwaysLow);
        rewriting::LoopSettings settings;
        int asked = 0;
        ServiceSession session;
        // Three ratings, then one rewrite, then stop.
        const rewriting::LoopResult result = rewriting::improveOriginality(
            session, QStringLiteral("甲，乙。丙"), settings, [&asked] { return ++asked > 4; });
        QVERIFY(result.stopped);
        QCOMPARE(result.text, QStringLiteral("新甲，乙。丙"));
        QCOMPARE(sentPaths(), (QStringList{kPiecePath, kPiecePath, kPiecePath, kEndPath, kConvertPath}));
    }

private:
    void serve(Rewrites rewrites, Ratings ratings) {
        m_service.clearRequests();
        m_service.setHandler(kConvertPath, [rewrites](const RecordedRequest &request) {
            if (rewrites == Rewrites::Refused)
                return FakeReply::json(R"({"code":406,"msg":"积分不足，请充值后再转换"})");
            const QString prefix = rewrites == Rewrites::Same ? QString() : QStringLiteral("新");
            const nlohmann::json reply{{"code", 200},
                                       {"data", {{"n_content", qstringToUtf8(prefix + contentOf(request))}}}};
            return FakeReply::json(QByteArray::fromStdString(reply.dump()));
        });
        auto asked = std::make_shared<QHash<QString, int>>();
        servePieces(m_service, [ratings, asked](const QString &piece, int id) {
            const bool high =
                ratings == Ratings::AlwaysHigh ||
                (ratings == Ratings::RewritesRateHigh && piece.startsWith(QStringLiteral("新"))) ||
                (ratings == Ratings::HighWhenAskedAgain && ++(*asked)[piece] > 1);
            return rated(piece, id, high ? "90" : "40");
        });
    }
    QStringList sentPaths() const {
        QStringList paths;
        for (const RecordedRequest &r : m_service.requests())
            paths << QString::fromLatin1(r.path);
        return paths;
    }
    FakeService m_service;
};

QTEST_GUILESS_MAIN(TestOriginalityLoop)
#include "tst_originality_loop.moc"
