// "改写重复部分" end to end: the stand-in as its own process, a detection run clicked
// through the real window, then the weak pieces rewritten in place and rated again.
#include "detect_fixture.h"

#include "../gui/gui_test_main.h"
#include "conversion/single_page_fixture.h"
#include "devservice/text_engine.h"
#include "function/endpoints.h"
#include "function/function_jiance.h"
#include "function/piece_rewrite.h"
#include "function/splitting.h"
#include "function/worker.h"
#include "maingui/uiprompts.h"
#include "support/stand_in_process.h"
#include "support/timing.h"

class TestPageRewrite : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void weakPiecesAreRewrittenInPlaceAndRatedAgain();
    void aStopLeavesEachPieceOldOrNew();

private:
    StandInProcess service;
    std::shared_ptr<ServiceSession> logIn();
};

void TestPageRewrite::initTestCase() {
    registerResultMapType();
    QVERIFY2(service.start(), qPrintable(service.problem()));
    overrideServiceSettings(service.settings());
    const QString refused = StandInProcess::signUp(QStringLiteral("改写用户"), QStringLiteral("secret123"));
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
}

void TestPageRewrite::cleanupTestCase() {
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    service.stop();
}

std::shared_ptr<ServiceSession> TestPageRewrite::logIn() {
    auto session = std::make_shared<ServiceSession>();
    const ResultMap reply =
        readJsonObject(endpoints::login(*session, QStringLiteral("改写用户"), QStringLiteral("secret123")));
    return jsonKeyEquals(reply, "validation", 1) ? session : nullptr;
}

void TestPageRewrite::weakPiecesAreRewrittenInPlaceAndRatedAgain() {
    Myui window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kMustHappenMs));
    window.ycdjc();
    window.session = logIn();
    QVERIFY(window.session);
    QVERIFY(!window.pushButton_rewrite->isEnabled());

    // Two weak pieces from the stand-in's corpus around a rare one, and an empty piece.
    const QString text = QStringLiteral(
        "学习是一件非常重要的事情，麒麟踏雪寻梅鹤舞。。我们应该努力学习，不断提高自己的能力！");
    window.ui->radioButton_10->setChecked(true);
    window.ui->textEdit_5->setPlainText(text);
    QTest::mouseClick(window.ui->pushButton_19, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(toastText(window), QStringLiteral("原创检测完成"), kMustHappenMs);
    QTRY_VERIFY_WITH_TIMEOUT(window.pushButton_rewrite->isEnabled(), kMustHappenMs);

    const QStringList pieces = splitAtPunctuation(text);
    const auto other = logIn();
    QVERIFY(other);
    auto rating = [&](const QString &piece) {
        return *detection::wholePercentage(readJsonObject(endpoints::detectPiece(*other, piece, 0))["ycl"]);
    };
    QList<int> before;
    for (const QString &piece : pieces)
        before << rating(piece);
    QVERIFY(before.at(0) < 70 && before.at(1) >= 70 && before.at(3) < 70 && before.at(4) < 70);
    const QString scoreBefore = window.ui->label_27->text();

    // Closing the question sends nothing and changes nothing.
    UiPrompts::presetChoice(std::nullopt);
    QTest::mouseClick(window.pushButton_rewrite, Qt::LeftButton);
    QVERIFY(!window.gx_backend);
    QCOMPARE(window.ui->textEdit_5->toPlainText(), text);

    UiPrompts::presetChoice(QStringLiteral("a"));
    QTest::mouseClick(window.pushButton_rewrite, Qt::LeftButton);
    QVERIFY(window.gx_backend);
    QVERIFY(!window.pushButton_rewrite->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(toastText(window), QStringLiteral("改写完成"), kMustHappenMs);
    QTRY_VERIFY_WITH_TIMEOUT(window.pushButton_rewrite->isEnabled(), kMustHappenMs);
    QVERIFY(window.ui->pushButton_19->isEnabled());
    QVERIFY(!window.ui->textEdit_5->isReadOnly());

    // Each weak piece holds the stand-in's rewrite, with the single page's channel and
    // options; the rest of the text is the same to the character.
    RewriteOptions options;
    options.channel = window.aitongdao().mid(2).toInt();
    const QStringList flags = window.checkBox_xz2();
    options.layout = flags.at(0) == QStringLiteral("true");
    options.keepImages = flags.at(1) == QStringLiteral("true");
    options.removeTags = flags.at(2) == QStringLiteral("true");
    QMap<int, QString> rewrites;
    for (int row : {0, 3, 4})
        rewrites.insert(row, QString::fromStdString(rewriteArticle(pieces.at(row).toStdString(), options)));
    const QString expected =
        rewriting::replacePieces(text, pieces, rewriting::pieceStarts(text, pieces), rewrites);
    QCOMPARE(window.ui->textEdit_5->toPlainText(), expected);

    double sum = 0;
    QTableWidget *table = window.ui->tableWidget_2;
    for (int row = 0; row < pieces.size(); ++row) {
        const bool rewritten = rewrites.contains(row);
        const int now = rewritten ? rating(rewrites.value(row)) : before.at(row);
        sum += now;
        QCOMPARE(table->item(row, 0)->text(), rewritten ? rewrites.value(row) : pieces.at(row));
        QCOMPARE(table->item(row, 1)->text(), detection::repeatLabel(now));
    }
    // The score shows where it came from and where it is now.
    const QString lead = window.ui->label_23->text();
    QVERIFY2(lead.contains(QStringLiteral("整篇原创评分：")) && lead.contains(QStringLiteral(" → ")),
             qPrintable(lead));
    const QString figureBefore =
        QRegularExpression(QStringLiteral(">([0-9.]+%)<")).match(scoreBefore).captured(1);
    QVERIFY2(!figureBefore.isEmpty() && lead.contains(figureBefore), qPrintable(lead + " / " + scoreBefore));
    const QString score = window.ui->label_27->text();
    QVERIFY2(score.contains(scoreText(runningScore(sum, int(pieces.size()))) + "%"), qPrintable(score));
    QVERIFY(scoreBefore != score);
    // The caption and both figures are drawn whole, side by side.
    QVERIFY(window.ui->label_23->geometry().right() < window.ui->label_27->geometry().left());
    QVERIFY(window.ui->label_23->sizeHint().width() <= window.ui->label_23->width());
    QDir().mkpath(QStringLiteral(MOXU_BINARY_DIR "/screens"));
    window.grab().save(QStringLiteral(MOXU_BINARY_DIR "/screens/detect_rewritten.png"));

    // One undo takes every replacement back.
    window.ui->textEdit_5->undo();
    QCOMPARE(window.ui->textEdit_5->toPlainText(), text);
}

void TestPageRewrite::aStopLeavesEachPieceOldOrNew() {
    QVERIFY2(service.restart({QStringLiteral("--fault"), QStringLiteral("/function/yjwycapi=delay:0.3")}),
             qPrintable(service.problem()));
    Myui window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kMustHappenMs));
    window.ycdjc();
    window.session = logIn();
    QVERIFY(window.session);
    const QString text = QStringLiteral("学习是一件非常重要的事情，我们应该努力学习，不断提高自己的能力，"
                                        "随着社会的发展，人们的生活水平不断提高");
    window.ui->radioButton_10->setChecked(true);
    window.ui->textEdit_5->setPlainText(text);
    QTest::mouseClick(window.ui->pushButton_19, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(toastText(window), QStringLiteral("原创检测完成"), kMustHappenMs);
    const QStringList pieces = splitAtPunctuation(text);
    QTableWidget *table = window.ui->tableWidget_2;
    for (int row = 0; row < pieces.size(); ++row)
        QVERIFY2(table->item(row, 1)->text() != detection::kLightRepeat,
                 "every piece of the fixture is weak");

    UiPrompts::presetChoice(QStringLiteral("a"));
    QTRY_VERIFY_WITH_TIMEOUT(window.pushButton_rewrite->isEnabled(), kMustHappenMs);
    QTest::mouseClick(window.pushButton_rewrite, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(table->item(0, 0)->text() != pieces.at(0), kMustHappenMs);
    QTest::mouseClick(window.ui->pushButton_21, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(window.pushButton_rewrite->isEnabled(), kMustHappenMs);

    // The piece in flight at the stop may still land; nothing after it is sent.
    QMap<int, QString> replaced;
    for (int row = 0; row < pieces.size(); ++row)
        if (table->item(row, 0)->text() != pieces.at(row))
            replaced.insert(row, table->item(row, 0)->text());
    QVERIFY2(replaced.size() >= 1 && replaced.size() <= 2, qPrintable(QString::number(replaced.size())));
    QCOMPARE(window.ui->textEdit_5->toPlainText(),
             rewriting::replacePieces(text, pieces, rewriting::pieceStarts(text, pieces), replaced));
    window.ui->textEdit_5->undo();
    QCOMPARE(window.ui->textEdit_5->toPlainText(), text);
}

MOXU_GUI_TEST_MAIN(TestPageRewrite)
#include "tst_page_rewrite.moc"
