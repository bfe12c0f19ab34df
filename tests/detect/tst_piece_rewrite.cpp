// Rewriting the weak pieces of a rated text: where the pieces stand in it, replacing
// them without touching anything else, and the requests the worker makes per piece.
#include "detect_fixture.h"
#include "function/mapping_literal.h"
#include "function/piece_rewrite.h"
#include "function/splitting.h"
#include "support/timing.h"

#include <QtTest>

Q_DECLARE_METATYPE(QList<int>)
Q_DECLARE_METATYPE(FakeReply)

namespace {
const QString kConvertPath = QStringLiteral("/function/yjwycapi");

QString field(const RecordedRequest &request, const char *name) {
    for (const auto &[key, value] : decodeFormBody(request.body.toStdString()))
        if (key == name)
            return utf8ToQString(value);
    return QString();
}

QString articleOf(const RecordedRequest &request) {
    return utf8ToQString(readMappingLiteral(field(request, "dict_data")).at("content").get<std::string>());
}

// Rewrites by putting "新" in front; rates every piece 85.
void serveRewrites(FakeService &service) {
    service.setHandler(kConvertPath, [](const RecordedRequest &request) {
        const nlohmann::json reply{
            {"code", 200},
            {"msg", "转换成功"},
            {"data",
             {{"y_content", qstringToUtf8(articleOf(request))},
              {"n_content", qstringToUtf8(QStringLiteral("新") + articleOf(request))}}}};
        return FakeReply::json(QByteArray::fromStdString(reply.dump()));
    });
    servePieces(service, [](const QString &piece, int id) { return rated(piece, id, "85"); });
}

// Runs a worker to its end and collects the maps that reach this thread before its
// `finished` does: a map that comes later is lost to a window that ends the run there.
QList<ResultMap> run(const QList<rewriting::Piece> &pieces, bool cancelFirst = false) {
    auto session = std::make_shared<ServiceSession>();
    rewriting::Choice choice{QStringLiteral("Ai3"), QStringLiteral("true"), QStringLiteral("False"),
                             QStringLiteral("False"), QStringLiteral("PC客户端单篇模式")};
    auto *worker = new BackendThread_gaixie(session, pieces, choice);
    QList<ResultMap> maps;
    bool finished = false;
    // Wakes for each event as the window's loop does, so that maps arrive while the run goes on.
    QEventLoop loop;
    QObject::connect(worker, &Worker::data, &loop, [&](const ResultMap &m) {
        if (!finished)
            maps.append(m);
    });
    QObject::connect(worker, &QThread::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kMustHappenMs, &loop, &QEventLoop::quit);
    if (cancelFirst)
        worker->cancel();
    startWorker(worker);
    loop.exec();
    if (!finished)
        qWarning("the rewrite run did not end");
    return maps;
}
} // namespace

class TestPieceRewrite : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_service.useAsService(); }
    void init() { m_service.clearRequests(); }

    void piecesAreFoundAndReplacedInPlace_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width"); // 0: at punctuation
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QString>("expected");
        QTest::newRow("at punctuation, separators kept")
            << QStringLiteral("甲乙，丙丁。戊己！") << 0 << QList<int>{1}
            << QStringLiteral("甲乙，<1>。戊己！");
        QTest::newRow("separators side by side give empty pieces that stay empty")
            << QStringLiteral("甲，，乙") << 0 << QList<int>{0, 2} << QStringLiteral("<0>，，<2>");
        QTest::newRow("a piece repeated earlier in the text is replaced where it stands")
            << QStringLiteral("重复，重复，重复") << 0 << QList<int>{2} << QStringLiteral("重复，重复，<2>");
        QTest::newRow("by width, line breaks inside pieces kept")
            << QStringLiteral("一二\n三四五六七") << 3 << QList<int>{0, 2} << QStringLiteral("<0>三四五<2>");
        QTest::newRow("characters outside the BMP count once")
            << QStringLiteral("😀😀甲乙") << 2 << QList<int>{1} << QStringLiteral("😀😀<1>");
        QTest::newRow("nothing to replace")
            << QStringLiteral("甲，乙") << 0 << QList<int>{} << QStringLiteral("甲，乙");
    }
    void piecesAreFoundAndReplacedInPlace() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QList<int>, rows);
        QFETCH(QString, expected);
        const QStringList pieces = width ? splitByWidth(text, width) : splitAtPunctuation(text);
        const QList<qsizetype> starts = rewriting::pieceStarts(text, pieces);
        QCOMPARE(starts.size(), pieces.size());
        for (int i = 0; i < pieces.size(); ++i)
            QCOMPARE(text.mid(starts.at(i), pieces.at(i).size()), pieces.at(i));
        QMap<int, QString> replacements;
        for (int row : rows)
            replacements.insert(row, QStringLiteral("<%1>").arg(row));
        QCOMPARE(rewriting::replacePieces(text, pieces, starts, replacements), expected);
    }

    void eachPieceIsRewrittenThenRatedInOrder() {
        serveRewrites(m_service);
        const QList<ResultMap> maps = run({{1, QStringLiteral("乙段")}, {3, QStringLiteral("丁段")}});
        QCOMPARE(maps.size(), 3);
        for (int k = 0; k < 2; ++k) {
            QCOMPARE(maps.at(k).at("code").get<int>(), 200);
            QCOMPARE(maps.at(k).at("row").get<int>(), k == 0 ? 1 : 3);
            QCOMPARE(jsonText(maps.at(k).at("n_content")),
                     k == 0 ? QStringLiteral("新乙段") : QStringLiteral("新丁段"));
            QCOMPARE(maps.at(k).at("ycl").get<int>(), 85);
            QCOMPARE(jsonText(maps.at(k).at("ycl_jg")), QStringLiteral("少量重复"));
        }
        QVERIFY(jsonKeyEquals(maps.last(), "code", 0));

        // Exactly one rewrite and one rating per piece, the rating of the new text under the
        // piece's own row, then one end of run.
        const QList<RecordedRequest> sent = m_service.requests();
        QStringList order;
        for (const RecordedRequest &r : sent)
            order << QString::fromLatin1(r.path);
        QCOMPARE(order, (QStringList{kConvertPath, kPiecePath, kConvertPath, kPiecePath, kEndPath}));
        QCOMPARE(articleOf(sent.at(0)), QStringLiteral("乙段"));
        QCOMPARE(field(sent.at(0), "option_data2"), QStringLiteral("true"));
        QCOMPARE(readMappingLiteral(field(sent.at(0), "dict_data")).at("aitd").get<std::string>(), "Ai3");
        QCOMPARE(field(sent.at(1), "data"), QStringLiteral("新乙段"));
        QCOMPARE(field(sent.at(1), "id"), QStringLiteral("1"));
        QCOMPARE(field(sent.at(3), "id"), QStringLiteral("3"));
    }

    void aPieceThatCannotBeRewrittenKeepsItsTextAndSaysWhy_data() {
        QTest::addColumn<FakeReply>("conversion");
        QTest::addColumn<FakeReply>("rating");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("why");
        QTest::addColumn<int>("ratings");
        const FakeReply good = FakeReply::json(R"({"code":200,"data":{"n_content":"新"}})");
        const FakeReply ok = FakeReply::json(R"({"code":200,"ycl":80,"id":0})");
        QTest::newRow("conversion status 500")
            << FakeReply::json("{}", 500) << ok << 500 << QStringLiteral("服务器内部错误") << 0;
        QTest::newRow("conversion refused with the service's message")
            << FakeReply::json(R"({"code":406,"msg":"积分不足，请充值后再转换"})") << ok << 406
            << QStringLiteral("积分不足，请充值后再转换") << 0;
        QTest::newRow("conversion body not JSON")
            << FakeReply::text("<html>", "text/html") << ok << 500 << QStringLiteral("转换失败") << 0;
        QTest::newRow("an empty rewrite") << FakeReply::json(R"({"code":200,"data":{"n_content":" "}})") << ok
                                          << 500 << QStringLiteral("转换失败") << 0;
        QTest::newRow("rating status 500")
            << good << FakeReply::json("{}", 500) << 500 << QStringLiteral("重新检测失败") << 1;
        QTest::newRow("rating without a usable ycl") << good << FakeReply::json(R"({"code":200,"ycl":"x"})")
                                                     << 500 << QStringLiteral("重新检测失败") << 1;
    }
    void aPieceThatCannotBeRewrittenKeepsItsTextAndSaysWhy() {
        QFETCH(FakeReply, conversion);
        QFETCH(FakeReply, rating);
        QFETCH(int, code);
        QFETCH(QString, why);
        QFETCH(int, ratings);
        m_service.setReply(kConvertPath, conversion);
        m_service.setReply(kPiecePath, rating);
        m_service.setReply(kEndPath, FakeReply::json("{}"));
        const QList<ResultMap> maps = run({{0, QStringLiteral("甲段")}});
        QCOMPARE(maps.size(), 2);
        QCOMPARE(maps.at(0).at("code").get<int>(), code);
        QCOMPARE(jsonText(maps.at(0).at("msg")), why);
        QVERIFY(!maps.at(0).contains("n_content"));
        QCOMPARE(m_service.requestsTo(kPiecePath).size(), ratings);
        // Nothing was rated, so there is no run to end.
        QCOMPARE(m_service.requestsTo(kEndPath).size(), 0);
    }

    void aConnectionFailureEndsTheRunAfterThePiecesBeforeIt() {
        serveRewrites(m_service);
        servePieces(m_service, [](const QString &piece, int id) {
            return id == 3 ? FakeReply::drop() : rated(piece, id, "85");
        });
        const QList<ResultMap> maps = run({{0, QStringLiteral("甲段")},
                                           {1, QStringLiteral("乙段")},
                                           {2, QStringLiteral("丙段")},
                                           {3, QStringLiteral("丁段")}});
        // The pieces before it stay reported, all of them, before the run's end; the failure
        // handler has the rest: no end-of-run map.
        QCOMPARE(maps.size(), 3);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(maps.at(row).at("row").get<int>(), row);
            QVERIFY(maps.at(row).contains("n_content"));
        }
        QCOMPARE(m_service.requestsTo(kEndPath).size(), 0);
    }

    void aStopBeforeThePiecesSendsNothing() {
        serveRewrites(m_service);
        const QList<ResultMap> maps = run({{0, QStringLiteral("甲段")}}, true);
        QCOMPARE(maps.size(), 1);
        QVERIFY(jsonKeyEquals(maps.at(0), "code", 0));
        QCOMPARE(m_service.requestCount(), 0);
    }

private:
    FakeService m_service;
};

QTEST_GUILESS_MAIN(TestPieceRewrite)
#include "tst_piece_rewrite.moc"
