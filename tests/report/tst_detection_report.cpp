// The detection report read back as a reader sees it: the whole text exactly as
// it was checked, each rated piece tinted by its label, the table with every
// rated piece, and no markup from the article left as markup.
#include "report_reader.h"

#include "function/detection_report.h"
#include "function/detection_view.h"
#include "function/repeat_label.h"
#include "function/splitting.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kLight = detection::kLightRepeat;
const QString kMedium = detection::kMediumRepeat;
const QString kHeavy = detection::kHeavyRepeat;

// A text written as its runs, each with the label its characters should be tinted
// by ("" for none: separators, unrated pieces).
struct Run {
    QString text;
    QString label;
};
struct TextCase {
    const char *name;
    std::optional<int> width;
    QList<Run> runs;
    std::map<int, QString> labels; // piece index -> label
};

QList<TextCase> textCases() {
    return {
        {"split at punctuation, markup, quotes, line breaks and an emoji",
         std::nullopt,
         {{QStringLiteral("开头<script>alert(\"x\")</script>"), kHeavy},
          {QStringLiteral("，"), {}},
          {QStringLiteral("中间 'a' & b&amp"), kMedium},
          {QStringLiteral("，"), {}},
          {QStringLiteral("\n第三段  两个空格"), kLight},
          {QStringLiteral("；未评；"), {}},
          {QStringLiteral("😀末尾<b>"), kLight}},
         {{0, kHeavy}, {1, kMedium}, {2, kLight}, {4, kLight}}},
        {"split by width, an unrated piece between rated ones",
         4,
         {{QStringLiteral("<b>粗"), kLight},
          {QStringLiteral("体</b"), kHeavy},
          {QStringLiteral(">甲乙丙"), {}},
          {QStringLiteral("丁😀戊"), kMedium},
          {QStringLiteral("己"), kMedium}},
         {{0, kLight}, {1, kHeavy}, {3, kMedium}, {4, kMedium}}},
        {"empty pieces and a separator at the end",
         std::nullopt,
         {{QStringLiteral("，，"), {}}, {QStringLiteral("甲"), kHeavy}, {QStringLiteral("!"), {}}},
         {{0, kLight}, {1, kLight}, {2, kHeavy}, {3, kLight}}},
    };
}

QString joined(const QList<Run> &runs) {
    QString text;
    for (const Run &run : runs)
        text += run.text;
    return text;
}
} // namespace

class TestDetectionReport : public QObject {
    Q_OBJECT
private slots:
    void wholeTextReadsBackWithPiecesTintedByLabel_data();
    void wholeTextReadsBackWithPiecesTintedByLabel();
    void tableScoreAndRunSettings();
    void scoreGradedAsOnThePage_data();
    void scoreGradedAsOnThePage();
    void savedAtomically();
};

void TestDetectionReport::wholeTextReadsBackWithPiecesTintedByLabel_data() {
    QTest::addColumn<int>("which");
    const QList<TextCase> cases = textCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

void TestDetectionReport::wholeTextReadsBackWithPiecesTintedByLabel() {
    QFETCH(int, which);
    const TextCase c = textCases().at(which);
    DetectionReport report{QDateTime(QDate(2026, 12, 24), QTime(10, 30)), joined(c.runs), c.width, 50, {}};
    for (const auto &[index, label] : c.labels)
        report.rows[index] = DetectionReportRow{QStringLiteral("p%1").arg(index), 50, label};
    const QString html = detectionReportHtml(report);

    QVERIFY(!html.contains(QLatin1String("<script"), Qt::CaseInsensitive));
    QVERIFY(!html.contains(QLatin1String("<b>"), Qt::CaseInsensitive));
    QVERIFY(!html.contains(QLatin1String("</b>"), Qt::CaseInsensitive));

    const ReadReport read = readReport(html);
    QCOMPARE(read.wholeText(), report.text);

    std::map<QString, QColor> tint;
    int offset = 0;
    for (const Run &run : c.runs) {
        for (int i = 0; i < run.text.size(); ++i, ++offset) {
            const QTextCharFormat format = read.formatInText(offset);
            const QByteArray where =
                QStringLiteral("%1 at %2 of \"%3\"").arg(run.label).arg(i).arg(run.text).toUtf8();
            if (run.label.isEmpty()) {
                QVERIFY2(format.background().style() == Qt::NoBrush, where.constData());
                continue;
            }
            QVERIFY2(format.background().style() != Qt::NoBrush, where.constData());
            const QColor colour = format.background().color();
            const auto known = tint.emplace(run.label, colour).first;
            QVERIFY2(known->second == colour, where.constData());
        }
    }
    // One tint per label, and no two labels alike.
    for (const auto &[label, colour] : tint)
        for (const auto &[other, otherColour] : tint)
            QVERIFY(label == other || colour != otherColour);
}

void TestDetectionReport::tableScoreAndRunSettings() {
    DetectionReport report{QDateTime(QDate(2026, 12, 24), QTime(9, 5, 7)),
                           QStringLiteral("甲乙丙丁戊己庚辛壬癸子丑"),
                           3,
                           46.67,
                           {}};
    report.rows[0] = {QStringLiteral("甲乙丙"), 80, kLight};
    report.rows[1] = {QStringLiteral("</td><td>\"丁'戊己"), 60, kMedium};
    report.rows[3] = {QStringLiteral("子丑"), std::nullopt, kHeavy};
    const ReadReport read = readReport(detectionReportHtml(report));

    const QList<QStringList> expected{
        {QStringLiteral("1"), QStringLiteral("甲乙丙"), QStringLiteral("80%"), kLight},
        {QStringLiteral("2"), QStringLiteral("</td><td>\"丁'戊己"), QStringLiteral("60%"), kMedium},
        {QStringLiteral("4"), QStringLiteral("子丑"), QStringLiteral("—"), kHeavy},
    };
    QCOMPARE(read.tableRows, expected);
    QCOMPARE(read.labelColours, (QList<QColor>{QColor(0, 150, 136), QColor(255, 164, 2), QColor(255, 0, 0)}));
    QCOMPARE(rowsLabelled(read, kLight), 1);
    QCOMPARE(rowsLabelled(read, kHeavy), 1);

    QVERIFY(read.plain.contains(QStringLiteral("2026-12-24 09:05:07")));
    QVERIFY(read.plain.contains(QStringLiteral("按字符拆分检测，每段 3 字")));
    const int score = int(read.plain.indexOf(QStringLiteral("整篇原创评分：46.67%")));
    QVERIFY(score >= 0);
    QTextCursor cursor(read.document.get());
    cursor.setPosition(score + int(QStringLiteral("整篇原创评分：").size()) + 1);
    QCOMPARE(cursor.charFormat().foreground().color(), QColor(255, 0, 0));

    report.width.reset();
    QVERIFY(readReport(detectionReportHtml(report)).plain.contains(QStringLiteral("按符号拆分检测")));
}

void TestDetectionReport::scoreGradedAsOnThePage_data() {
    QTest::addColumn<double>("score");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("pageColour"); // as the page's label_27 writes it
    const QColor green(0, 150, 136), orange(255, 164, 2), red(255, 0, 0);
    QTest::newRow("70 is light") << 70.0 << kLight << green << "rgb(0, 150,136)";
    QTest::newRow("69.99 is medium") << 69.99 << kMedium << orange << "rgb(255, 164, 2)";
    QTest::newRow("55 is medium") << 55.0 << kMedium << orange << "rgb(255, 164, 2)";
    QTest::newRow("54.99 is heavy") << 54.99 << kHeavy << red << "rgb(255, 0, 0)";
    QTest::newRow("0 is heavy") << 0.0 << kHeavy << red << "rgb(255, 0, 0)";
}

void TestDetectionReport::scoreGradedAsOnThePage() {
    QFETCH(double, score);
    QFETCH(QString, label);
    QFETCH(QColor, colour);
    QFETCH(QString, pageColour);
    DetectionReport report{QDateTime(QDate(2026, 12, 24), QTime(9, 0)), QStringLiteral("甲"), 1, score, {}};
    report.rows[0] = {QStringLiteral("甲"), int(score), label};
    const ReadReport read = readReport(detectionReportHtml(report));
    const QString shown = QStringLiteral("整篇原创评分：") + scoreText(score) + QStringLiteral("% ");
    const int at = int(read.plain.indexOf(shown + label));
    QVERIFY2(at >= 0, qPrintable(read.plain));
    QTextCursor cursor(read.document.get());
    cursor.setPosition(at + int(shown.size()) + 1);
    QCOMPARE(cursor.charFormat().foreground().color(), colour);
    QVERIFY2(scoreRichText(score).contains(QStringLiteral("color:") + pageColour + QLatin1Char('"')),
             qPrintable(scoreRichText(score)));
}

void TestDetectionReport::savedAtomically() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("报告.html"));
    QVERIFY(saveFileAtomically(path, "new"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("new"));
    QVERIFY(!saveFileAtomically(dir.filePath(QStringLiteral("missing/报告.html")), "x"));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

QTEST_MAIN(TestDetectionReport)
#include "tst_detection_report.moc"
