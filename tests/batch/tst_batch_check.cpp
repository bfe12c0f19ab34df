// A batch run that checks what it wrote, clicked through the real window against the
// stand-in as its own process: each result rated, its weak pieces rewritten until it
// reaches the minimum or the rounds run out, the requests each piece took (from the
// stand-in's request log), scores.csv against a separate detection of every final file,
// and a resume that leaves checked files alone.
#include "../conversion/single_page_fixture.h"

#include "../gui/gui_test_main.h"
#include "function/batch_manifest.h"
#include "function/endpoints.h"
#include "function/function_jiance.h"
#include "function/function_zh.h"
#include "function/splitting.h"
#include "function/worker.h"
#include "maingui/uiprompts.h"
#include "support/stand_in_process.h"
#include "support/timing.h"

#include <QTemporaryDir>

namespace {
// Sentences of the stand-in's corpus rate low; rare characters rate high.
const QString kWeakText = QStringLiteral("学习是一件非常重要的事情我们应该努力学习不断提高自己的能力");
const QString kOriginalText = QStringLiteral("麒麟踏雪寻梅鹤舞，鸾凤栖梧听松涛");
// Pieces that start weak beside one that does not; its result starts below 80.
const QString kMixedText =
    QStringLiteral("学习是一件非常重要的事情，麒麟踏雪寻梅鹤舞，我们应该努力学习不断提高自己的能力");
const QString kConvertPath = QStringLiteral("/function/yjwycapi");
const QString kRatePath = QStringLiteral("/function/ycdjcapi");

QString readText(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void writeFile(const QString &path, const QString &text) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(text.toUtf8());
}

struct Detection {
    double score = 0;
    bool anyWeak = false; // a non-empty piece under 70
};

struct Request {
    QString path;
    QString text;
};

// The stand-in's --request-log: what was rated and converted, in the order it came.
QList<Request> readRequests(const QString &path) {
    QList<Request> requests;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const ResultMap entry = ResultMap::parse(line.toStdString());
        requests.append({jsonText(entry.at("path")), jsonText(entry.at("text"))});
    }
    return requests;
}

QString describe(const QList<Request> &requests) {
    QStringList lines;
    for (const Request &r : requests)
        lines << r.path.section(QLatin1Char('/'), -1) + QLatin1Char(' ') + r.text;
    return lines.join(QLatin1Char('\n'));
}

// Walks one file's requests as the check must send them: its conversion, every piece of
// the result rated once, then per round the weak pieces rewritten once each, in order,
// and only those rated again. Gives the pieces as they end, or a complaint.
std::optional<QStringList> replayCheck(const QList<Request> &requests, const QString &source, int rounds,
                                       QString *complaint) {
    int at = 0;
    const auto take = [&](const QString &path) {
        return at < requests.size() && requests.at(at).path == path
                   ? std::optional<QString>(requests.at(at++).text)
                   : std::nullopt;
    };
    if (take(kConvertPath) != source) {
        *complaint = QStringLiteral("the file's conversion does not come first");
        return std::nullopt;
    }
    QStringList pieces;
    while (const auto piece = take(kRatePath))
        pieces << *piece;
    for (int round = 1; round <= rounds; ++round) {
        QList<int> rows;
        int row = 0;
        while (const auto converted = take(kConvertPath)) {
            while (row < pieces.size() && pieces.at(row) != *converted)
                ++row;
            if (row == pieces.size()) {
                *complaint = QStringLiteral("round %1 rewrote a piece twice or out of order: %2")
                                 .arg(round)
                                 .arg(*converted);
                return std::nullopt;
            }
            rows << row++;
        }
        for (const int rewritten : rows) {
            const auto rated = take(kRatePath);
            if (!rated) {
                *complaint = QStringLiteral("round %1 did not rate every rewrite again").arg(round);
                return std::nullopt;
            }
            pieces[rewritten] = *rated;
        }
        if (rows.isEmpty()) {
            *complaint = QStringLiteral("round %1 rewrote nothing").arg(round);
            return std::nullopt;
        }
    }
    if (at != requests.size()) {
        *complaint = QStringLiteral("sent after its last round: %1").arg(requests.size() - at);
        return std::nullopt;
    }
    return pieces;
}
} // namespace

class TestBatchCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void eachResultIsCheckedUntilTheMinimumOrTheRounds_data();
    void eachResultIsCheckedUntilTheMinimumOrTheRounds();
    void roundsLiftAFileToTheMinimumAndNothingMoreIsSent_data();
    void roundsLiftAFileToTheMinimumAndNothingMoreIsSent();
    void aResumeDoesNotCheckAgain();
    void aGuestIsRefusedBeforeAnythingIsSent();

private:
    StandInProcess service;
    int accounts = 0;
    // A new member for each run, so that no run finds the points of another spent.
    std::shared_ptr<ServiceSession> newMember();
    std::shared_ptr<ServiceSession> logIn();
    // Rates the pieces through another session and scores them as the detection page does.
    Detection detect(const QString &text, const std::optional<int> &width);
    bool runBatch(Myui &window, const QStringList &files, const QString &folder);
    // Shows the window logged in as a new member with points to spare.
    bool openAsMember(Myui &window);
};

void TestBatchCheck::initTestCase() {
    registerResultMapType();
    QVERIFY2(service.start(), qPrintable(service.problem()));
    overrideServiceSettings(service.settings());
}

void TestBatchCheck::cleanupTestCase() {
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    service.stop();
}

bool TestBatchCheck::openAsMember(Myui &window) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, kMustHappenMs))
        return false;
    window.session = newMember();
    window.ui->label_jqm_2->setText(QStringLiteral("1000"));
    return bool(window.session);
}

std::shared_ptr<ServiceSession> TestBatchCheck::newMember() {
    ++accounts;
    const QString refused =
        StandInProcess::signUp(QStringLiteral("检测用户%1").arg(accounts), QStringLiteral("secret123"),
                               QStringLiteral("1380013800%1").arg(accounts));
    if (!refused.isEmpty())
        qWarning("sign-up refused: %s", qPrintable(refused));
    return logIn();
}

std::shared_ptr<ServiceSession> TestBatchCheck::logIn() {
    auto session = std::make_shared<ServiceSession>();
    const ResultMap reply = readJsonObject(
        endpoints::login(*session, QStringLiteral("检测用户%1").arg(accounts), QStringLiteral("secret123")));
    return jsonKeyEquals(reply, "validation", 1) ? session : nullptr;
}

Detection TestBatchCheck::detect(const QString &text, const std::optional<int> &width) {
    const auto other = logIn();
    Detection detection;
    if (!other)
        return detection;
    const QStringList pieces = width ? splitByWidth(text, *width) : splitAtPunctuation(text);
    double sum = 0;
    for (int row = 0; row < pieces.size(); ++row) {
        const ResultMap reply = readJsonObject(endpoints::detectPiece(*other, pieces.at(row), row));
        const int rating = detection::wholePercentage(reply["ycl"]).value_or(0);
        sum += rating;
        if (rating < 70 && !pieces.at(row).trimmed().isEmpty())
            detection.anyWeak = true;
    }
    endpoints::detectionEnd(*other);
    detection.score = runningScore(sum, int(pieces.size()));
    return detection;
}

bool TestBatchCheck::runBatch(Myui &window, const QStringList &files, const QString &folder) {
    UiPrompts::presetOpenFileNames(files);
    QTest::mouseClick(window.ui->pushButton_16, Qt::LeftButton);
    UiPrompts::presetExistingDirectory(folder);
    QTest::mouseClick(window.ui->pushButton_17, Qt::LeftButton);
    QTest::mouseClick(window.ui->pushButton_14, Qt::LeftButton);
    return QTest::qWaitFor([&] { return toastText(window) == function_zh::kBatchEndMessage; },
                           kMustHappenMs) &&
           QTest::qWaitFor([&] { return window.ui->pushButton_14->isEnabled(); }, kMustHappenMs);
}

void TestBatchCheck::eachResultIsCheckedUntilTheMinimumOrTheRounds_data() {
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<int>("width"); // 0: split at punctuation
    QTest::addColumn<int>("weakRounds");
    QTest::addColumn<bool>("weakMet");
    QTest::newRow("no rounds: a check only") << 70 << 0 << 0 << 0 << false;
    QTest::newRow("at the minimum already: nothing rewritten") << 50 << 2 << 0 << 0 << true;
    QTest::newRow("out of reach: the rounds run out, cut by width") << 100 << 2 << 9 << 2 << false;
}

void TestBatchCheck::eachResultIsCheckedUntilTheMinimumOrTheRounds() {
    QFETCH(int, minimum);
    QFETCH(int, rounds);
    QFETCH(int, width);
    // The stand-in remembers its rewrites for its lifetime: each row starts afresh.
    QVERIFY2(service.restart(), qPrintable(service.problem()));
    QTemporaryDir sources, output;
    const QString weak = sources.filePath(QStringLiteral("weak.txt"));
    const QString original = sources.filePath(QStringLiteral("original.txt"));
    writeFile(weak, kWeakText);
    writeFile(original, kOriginalText);

    Myui window;
    QVERIFY(openAsMember(window));
    const std::optional<int> split = width ? std::optional<int>(width) : std::nullopt;
    window.ui->radioButton_10->setChecked(!split);
    window.ui->radioButton_11->setChecked(bool(split));
    window.ui->spinBox->setValue(width);
    QVERIFY(!window.checkBox_batchCheck->isChecked());
    window.checkBox_batchCheck->click();
    window.spinBox_batchMinimum->setValue(minimum);
    window.spinBox_batchRounds->setValue(rounds);
    QVERIFY(runBatch(window, {weak, original}, output.path()));

    // The worst case: both conversions and every piece of both texts in every round.
    const auto pieceCount = [&](const QString &text) {
        return int(split ? splitByWidth(text, *split).size() : splitAtPunctuation(text).size());
    };
    const int pieces = pieceCount(kWeakText) + pieceCount(kOriginalText);
    const QString log = window.ui->textBrowser->toPlainText();
    QVERIFY2(
        log.startsWith(QStringLiteral("本次将转换 2 篇文章并检测原创度，最多消耗 %1 积分（转换每篇1积分，"
                                      "改写 %2 段 × %3 轮每段1积分，")
                           .arg(2 + pieces * rounds)
                           .arg(pieces)
                           .arg(rounds)),
        qPrintable(log));

    const QStringList rows = readText(output.filePath(kScoresName)).split(QLatin1Char('\n'));
    QCOMPARE(rows.value(0), QStringLiteral("file,score,rounds,met"));
    QCOMPARE(rows.size(), 4); // two rows and the final line feed
    const ManifestState manifest = readManifest(output.path());
    for (const QString &source : {weak, original}) {
        const QString name = QFileInfo(source).fileName();
        const QString result = output.filePath(name);
        const Detection detection = detect(readText(result), split);
        const auto entry = manifest.latest.constFind(source);
        QVERIFY(entry != manifest.latest.constEnd() && entry->originality);
        const OriginalityRecord &record = *entry->originality;
        QCOMPARE(scoreText(record.score), scoreText(detection.score));
        QCOMPARE(record.met, record.score >= minimum);
        // It stops only at the minimum, after its rounds, or with nothing left to rewrite.
        QVERIFY2(record.met || record.rounds == rounds || !detection.anyWeak, qPrintable(name));
        const QString row = QStringLiteral("%1,%2,%3,%4")
                                .arg(name, scoreText(detection.score))
                                .arg(record.rounds)
                                .arg(record.met ? QStringLiteral("yes") : QStringLiteral("no"));
        QVERIFY2(rows.contains(row), qPrintable(rows.join(QLatin1Char('|')) + " / " + row));
        QVERIFY2(log.contains(name + QStringLiteral("    |  ") + function_zh::checkedState(record, minimum)),
                 qPrintable(log));
        if (source == weak) {
            QTEST(record.rounds, "weakRounds");
            QTEST(record.met, "weakMet");
        }
    }
}

void TestBatchCheck::roundsLiftAFileToTheMinimumAndNothingMoreIsSent_data() {
    QTest::addColumn<QString>("article");
    QTest::addColumn<int>("width"); // 0: split at punctuation
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("rounds");
    // Its empty last piece, after the "。", is sent and counted as the page does: the
    // stand-in rates it 100, so it lifts the score rather than capping it.
    QTest::newRow("split at punctuation: one round") << kMixedText + QStringLiteral("。") << 0 << 85 << 1;
    QTest::newRow("cut by width: one round") << kMixedText << 9 << 75 << 1;
    // One piece still weak after its first rewrite: rewritten again, the rest left alone.
    QTest::newRow("cut by width: two rounds") << kWeakText << 9 << 80 << 2;
}

void TestBatchCheck::roundsLiftAFileToTheMinimumAndNothingMoreIsSent() {
    QFETCH(QString, article);
    QFETCH(int, width);
    QFETCH(int, minimum);
    QFETCH(int, rounds);
    const int maxRounds = 4;
    QTemporaryDir sources, output, logs;
    const QString requestLog = logs.filePath(QStringLiteral("requests.jsonl"));
    QVERIFY2(service.restart({QStringLiteral("--request-log"), requestLog}), qPrintable(service.problem()));
    const QString source = sources.filePath(QStringLiteral("article.txt"));
    writeFile(source, article);

    Myui window;
    QVERIFY(openAsMember(window));
    const std::optional<int> split = width ? std::optional<int>(width) : std::nullopt;
    window.ui->radioButton_10->setChecked(!split);
    window.ui->radioButton_11->setChecked(bool(split));
    window.ui->spinBox->setValue(width);
    window.checkBox_batchCheck->click();
    window.spinBox_batchMinimum->setValue(minimum);
    window.spinBox_batchRounds->setValue(maxRounds);
    QVERIFY(runBatch(window, {source}, output.path()));

    const ManifestState manifest = readManifest(output.path());
    const auto entry = manifest.latest.constFind(source);
    QVERIFY(entry != manifest.latest.constEnd() && entry->originality);
    const OriginalityRecord record = *entry->originality;
    // Below the minimum at first, and there after the rounds, with rounds to spare.
    QVERIFY2(record.met, qPrintable(scoreText(record.score)));
    QCOMPARE(record.rounds, rounds);
    QVERIFY(record.rounds < maxRounds);

    const QString result = readText(output.filePath(QStringLiteral("article.txt")));
    const QList<Request> requests = readRequests(requestLog);
    QString complaint;
    const std::optional<QStringList> pieces = replayCheck(requests, article, rounds, &complaint);
    QVERIFY2(pieces, qPrintable(complaint + QStringLiteral("\n") + describe(requests)));
    QCOMPARE(*pieces, split ? splitByWidth(result, *split) : splitAtPunctuation(result));

    const Detection detection = detect(result, split);
    QVERIFY(detection.score >= minimum);
    QCOMPARE(scoreText(record.score), scoreText(detection.score));
    QCOMPARE(readText(output.filePath(kScoresName)),
             QStringLiteral("file,score,rounds,met\narticle.txt,%1,%2,yes\n")
                 .arg(scoreText(detection.score))
                 .arg(rounds));
    const QString log = window.ui->textBrowser->toPlainText();
    QVERIFY2(log.contains(
                 QStringLiteral("article.txt    |  转换成功 · 原创度 %1%").arg(scoreText(detection.score))),
             qPrintable(log));
}

void TestBatchCheck::aResumeDoesNotCheckAgain() {
    QVERIFY2(service.restart(), qPrintable(service.problem()));
    QTemporaryDir sources, output;
    const QString first = sources.filePath(QStringLiteral("first.txt"));
    const QString second = sources.filePath(QStringLiteral("second.txt"));
    writeFile(first, kWeakText);
    writeFile(second, kOriginalText);
    Myui window;
    QVERIFY(openAsMember(window));
    window.ui->radioButton_10->setChecked(true);
    window.checkBox_batchCheck->click();
    QVERIFY(runBatch(window, {first}, output.path()));
    const QByteArray result = readText(output.filePath(QStringLiteral("first.txt"))).toUtf8();
    const QString scores = readText(output.filePath(kScoresName));
    QCOMPARE(scores.count(QLatin1Char('\n')), 2);

    // Cut short before its end line, as a kill leaves it, then both files taken again.
    QFile manifest(manifestPath(output.path()));
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = manifest.readAll().split('\n');
    manifest.close();
    lines.removeAll(QByteArray());
    QVERIFY(lines.last().contains("\"ended\""));
    lines.removeLast();
    QVERIFY(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
    manifest.write(lines.join('\n') + '\n');
    manifest.close();

    UiPrompts::presetChoice(QStringLiteral("a")); // go on
    QVERIFY(runBatch(window, {first, second}, output.path()));
    const QString log = window.ui->textBrowser->toPlainText();
    QVERIFY2(log.contains(QStringLiteral("first.txt    |  已转换，本次跳过")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("first.txt    |  转换成功")), qPrintable(log));
    QCOMPARE(readText(output.filePath(QStringLiteral("first.txt"))).toUtf8(), result);
    // The first file keeps its row as it was, and the second one adds its own.
    const QStringList rows = readText(output.filePath(kScoresName)).split(QLatin1Char('\n'));
    QCOMPARE(rows.size(), 4);
    QVERIFY2(rows.contains(scores.split(QLatin1Char('\n')).at(1)), qPrintable(rows.join('|')));
    QVERIFY(rows.at(2).startsWith(QStringLiteral("second.txt,")));
}

void TestBatchCheck::aGuestIsRefusedBeforeAnythingIsSent() {
    QTemporaryDir sources, output;
    const QString file = sources.filePath(QStringLiteral("a.txt"));
    writeFile(file, kWeakText);
    Myui window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kMustHappenMs));
    window.checkBox_batchCheck->click();
    UiPrompts::presetOpenFileNames({file});
    QTest::mouseClick(window.ui->pushButton_16, Qt::LeftButton);
    UiPrompts::presetExistingDirectory(output.path());
    QTest::mouseClick(window.ui->pushButton_17, Qt::LeftButton);
    QTest::mouseClick(window.ui->pushButton_14, Qt::LeftButton);
    QCOMPARE(toastText(window), QStringLiteral("检测原创度需要登录，请登录后使用"));
    QVERIFY(!window.pl_backend);
    QVERIFY(window.ui->pushButton_14->isEnabled());
    QVERIFY(QDir(output.path()).isEmpty());
}

MOXU_GUI_TEST_MAIN(TestBatchCheck)
#include "tst_batch_check.moc"
