// moxuai --detect held against the detection page's own figures: the same decoded texts,
// split and rated piece by piece through the same stand-in here, scored with the page's
// functions, give the rows of scores.csv and the reports the page would export.
#include "command_workspace.h"
#include "function/batch_command.h"
#include "function/detect_command.h"
#include "function/detection_report.h"
#include "function/function_jiance.h"
#include "function/splitting.h"
#include "function/stop_signal.h"
#include "function/text_decode.h"

#include <QElapsedTimer>
#include <csignal>
#include <memory>

namespace {
const QString kUser = QStringLiteral("detector");
const QString kPassword = QStringLiteral("Detect.it.7");

// RFC 4180 as the file is written: fields quoted when they hold a comma, a quote or a line end.
QList<QStringList> parseCsv(const QString &text) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"'))
                field += text.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            rows << (row << field);
            row.clear();
            field.clear();
        } else {
            field += c;
        }
    }
    return rows;
}

struct PageRun {
    QStringList row; // as scores.csv has it, without the file
    DetectionReport report;
};

// What the page shows for `text`: each piece rated by the service, labelled and summed
// as its worker does, the score written as its label writes it.
PageRun pageRun(ServiceSession &session, const QString &text, const std::optional<int> &width) {
    const QStringList pieces = width ? splitByWidth(text, *width) : splitAtPunctuation(text);
    PageRun run;
    run.report.text = text;
    run.report.width = width;
    double sum = 0;
    int labels[3] = {0, 0, 0};
    for (int i = 0; i < pieces.size(); ++i) {
        const ResultMap reply = readJsonObject(endpoints::detectPiece(session, pieces.at(i), i));
        const int percentage = detection::wholePercentage(reply.at("ycl")).value_or(-1);
        const QString label = detection::repeatLabel(percentage);
        ++labels[label == detection::kLightRepeat ? 0 : label == detection::kMediumRepeat ? 1 : 2];
        sum += percentage;
        run.report.rows[i] = DetectionReportRow{pieces.at(i), percentage, label};
    }
    run.report.score = runningScore(sum, int(pieces.size()));
    run.row =
        QStringList{scoreText(run.report.score), QString::number(pieces.size()), QString::number(labels[0]),
                    QString::number(labels[1]),  QString::number(labels[2]),     QStringLiteral("0")};
    return run;
}

RunOptions withPassword() {
    RunOptions options;
    options.environment.insert(QStringLiteral("MOXU_PASSWORD"), kPassword);
    return options;
}
} // namespace

class TestDetectCommand : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void scoresAndReportsAreThePages_data();
    void scoresAndReportsAreThePages();
    void anUnratedFileFailsTheRun();
    void aStopRatesTheFileInFlightToItsEnd();

private:
    StandInProcess service;
    std::unique_ptr<ServiceSession> session;
};

void TestDetectCommand::initTestCase() {
    // A shell that starts the tests in the background ignores SIGINT for the program too.
    std::signal(SIGINT, SIG_DFL);
    QVERIFY2(service.start(), qPrintable(service.problem()));
    const QString refused = signUpAccount(service, kUser, kPassword);
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    session = std::make_unique<ServiceSession>(service.settings());
    QVERIFY(jsonKeyEquals(readJsonObject(endpoints::login(*session, kUser, kPassword)), "validation", 1));
}

void TestDetectCommand::scoresAndReportsAreThePages_data() {
    QTest::addColumn<QStringList>("split");
    QTest::addColumn<int>("width"); // 0: at punctuation
    QTest::newRow("width 22 by default") << QStringList{} << 22;
    QTest::newRow("at punctuation") << QStringList{"--split", "punct"} << 0;
    QTest::newRow("width 5") << QStringList{"--split=width:5"} << 5;
}

void TestDetectCommand::scoresAndReportsAreThePages() {
    QFETCH(QStringList, split);
    QFETCH(int, width);
    Workspace work(service);
    // A name the file must quote, a GB18030 file the batch's decoder reads, markup in a text.
    work.source(
        QStringLiteral("逗号,文件.txt"),
        "今天天气很好，我们一起去公园散步。看见许多孩子在草地上玩耍！<b>加粗</b>的字也照样检测；最后一句");
    work.source(QStringLiteral("gb.txt"), readBytes(QStringLiteral(MOXU_FIXTURES "/encodings/gb18030.txt")));
    work.source(QStringLiteral("短.txt"), "你好，世界。再见");

    const Outcome run = work.run(QStringList{QStringLiteral("--detect"), QStringLiteral("--user"), kUser,
                                             QStringLiteral("--out=") + work.out()} +
                                     split + QStringList{work.in()},
                                 withPassword());
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.exitCode, kBatchAllConverted);

    const QList<QStringList> rows =
        parseCsv(QString::fromUtf8(readBytes(work.out() + "/" + kScoresFileName)));
    QCOMPARE(rows.value(0),
             (QStringList{"file", "score", "pieces", "少量重复", "中等重复", "严重重复", "skipped"}));
    QCOMPARE(rows.size(), 4);
    for (const QStringList &row : rows.mid(1)) {
        QCOMPARE(row.size(), 7);
        const QString text = decodeText(readBytes(row.at(0))).text;
        QVERIFY2(!text.isEmpty(), qPrintable(row.at(0)));
        const PageRun page = pageRun(*session, text, width ? std::optional<int>(width) : std::nullopt);
        QCOMPARE(row.mid(1), page.row);

        // The report is the one the page exports for that run, to the second it gives.
        const QString reportPath = work.out() + QLatin1Char('/') + QFileInfo(row.at(0)).fileName() + ".html";
        const QString html = QString::fromUtf8(readBytes(reportPath));
        const QRegularExpressionMatch when =
            QRegularExpression(QStringLiteral("检测时间：([0-9: -]+)</p>")).match(html);
        QVERIFY2(when.hasMatch(), qPrintable(reportPath));
        DetectionReport expected = page.report;
        expected.started = QDateTime::fromString(when.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QCOMPARE(html, detectionReportHtml(expected));
    }
}

void TestDetectCommand::anUnratedFileFailsTheRun() {
    Workspace work(service);
    const QString good = work.source(QStringLiteral("a.txt"), "你好，世界。再见");
    const QString binary = work.source(QStringLiteral("b.txt"),
                                       readBytes(QStringLiteral(MOXU_FIXTURES "/encodings/binary.txt")));

    const Outcome run =
        work.run({"--detect", "--json", "--user", kUser, "--out", work.out(), work.in()}, withPassword());
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.exitCode, kBatchSomeFailed);
    const QList<QJsonObject> lines = jsonLines(run.rawOut);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0).value("source").toString(), good);
    QCOMPARE(lines.at(0).value("outcome").toString(), QStringLiteral("rated"));
    QCOMPARE(scoreText(lines.at(0).value("score").toDouble()),
             pageRun(*session, "你好，世界。再见", 22).row.at(0));
    QCOMPARE(lines.at(0).value("output").toString(), work.out() + QStringLiteral("/a.txt.html"));
    QCOMPARE(lines.at(1).value("source").toString(), binary);
    QCOMPARE(lines.at(1).value("outcome").toString(), QStringLiteral("failed"));
    QVERIFY(lines.at(1).value("score").isNull() && lines.at(1).value("output").isNull());
    QCOMPARE(lines.at(2).value("rated").toInt(), 1);
    QCOMPARE(lines.at(2).value("failed").toInt(), 1);
    // The file that could not be rated keeps its row, empty, and gets no report.
    const QList<QStringList> rows =
        parseCsv(QString::fromUtf8(readBytes(work.out() + "/" + kScoresFileName)));
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(2), (QStringList{binary, "", "", "", "", "", ""}));
    QVERIFY(!QFileInfo::exists(work.out() + QStringLiteral("/b.txt.html")));
}

void TestDetectCommand::aStopRatesTheFileInFlightToItsEnd() {
    StandInProcess slow;
    QVERIFY2(slow.start({"--fault", "/function/ycdjcapi=delay:0.6"}), qPrintable(slow.problem()));
    const QString refused = signUpAccount(slow, kUser, kPassword);
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    Workspace work(slow);
    // Two pieces each at punctuation: the stop lands while the first file's first one waits.
    const QString first = work.source(QStringLiteral("1.txt"), "第一句，第二句");
    work.source(QStringLiteral("2.txt"), "第三句，第四句");
    RunOptions options = withPassword();
    auto sent = std::make_shared<bool>(false);
    auto begun = std::make_shared<QElapsedTimer>();
    // A moment after the run begins, well inside the first file's second.
    options.watch = [sent, begun](QProcess &program, const QByteArray &, const QByteArray &err) {
        if (!begun->isValid() && err.contains("开始检测"))
            begun->start();
        if (!*sent && begun->isValid() && begun->elapsed() > 300) {
            ::kill(pid_t(program.processId()), SIGINT);
            *sent = true;
        }
        return false;
    };

    const Outcome run = work.run(
        {"--detect", "--json", "--split", "punct", "--user", kUser, "--out", work.out(), work.in()}, options);
    QVERIFY2(!run.crashed, qPrintable(run.err));
    QCOMPARE(run.exitCode, kStoppedStatus);
    const QList<QJsonObject> lines = jsonLines(run.rawOut);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).value("source").toString(), first);
    QCOMPARE(lines.at(0).value("rated").toInt(), 2);
    QCOMPARE(lines.at(1).value("stopped").toBool(), true);
    QCOMPARE(lines.at(1).value("not_sent").toInt(), 1);
    const QList<QStringList> rows =
        parseCsv(QString::fromUtf8(readBytes(work.out() + "/" + kScoresFileName)));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(1).value(0), first);
    QCOMPARE(rows.at(1).value(6), QStringLiteral("0"));
}

QTEST_GUILESS_MAIN(TestDetectCommand)
#include "tst_detect_command.moc"
