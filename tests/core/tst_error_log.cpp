#include "function/error_log.h"
#include "function/failure.h"

#include <QtTest>
#include <thread>
#include <vector>

class TestErrorLog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void records_data();
    void records();
    void appendsWholeRecordsFromEightThreads();
    void missingFolderLosesTheRecordQuietly();
    void uncaughtFailureWithoutHandlerWritesHandlerRecord();

private:
    QByteArray readLog() const {
        QFile f(errorLogPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

void TestErrorLog::init() {
    QDir().mkpath(QStringLiteral("info"));
    QFile::remove(errorLogPath());
}

void TestErrorLog::records_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("expected");
    const QDateTime fifth(QDate(2026, 3, 5), QTime(7, 8, 9));
    const QDateTime late(QDate(2025, 12, 28), QTime(23, 59, 0));
    QTest::newRow("one-digit day follows the month after two spaces")
        << handlerRecord("boom", fifth) << "boom    Thu Mar  5 07:08:09 2026\n\n";
    QTest::newRow("two-digit day, 24-hour clock")
        << handlerRecord("x", late) << "x    Sun Dec 28 23:59:00 2025\n\n";
    QTest::newRow("empty failure text starts with the four spaces")
        << handlerRecord("", fifth) << "    Thu Mar  5 07:08:09 2026\n\n";
    QTest::newRow("line feeds inside the text stay")
        << handlerRecord("a\nb", fifth) << "a\nb    Thu Mar  5 07:08:09 2026\n\n";
    QTest::newRow("start-up record of an empty failure is two line ends") << startupRecord("") << "\n\n";
    QTest::newRow("start-up record has no time") << startupRecord("bad file") << "bad file\n\n";
    QTest::newRow("worker record ends with one line end") << workerRecord("refused") << "refused\n";
}

void TestErrorLog::records() {
    QFETCH(QString, record);
    QFETCH(QString, expected);
    QCOMPARE(record, expected);
}

void TestErrorLog::appendsWholeRecordsFromEightThreads() {
    const int threads = 8, perThread = 200;
    // Long records make a torn write likely if appends were not serialised.
    const QString filler(2000, QLatin1Char('x'));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                appendErrorLog(workerRecord(QStringLiteral("T%1 #%2 %3 end").arg(t).arg(i).arg(filler)));
        });
    for (auto &th : pool)
        th.join();
    const QList<QByteArray> lines = readLog().split('\n');
    QCOMPARE(lines.size(), threads * perThread + 1);
    QVERIFY(lines.last().isEmpty());
    QRegularExpression shape(QStringLiteral("^T[0-7] #\\d+ x{2000} end$"));
    for (int i = 0; i < lines.size() - 1; ++i)
        QVERIFY2(shape.match(QString::fromUtf8(lines[i])).hasMatch(), lines[i].left(40).constData());
}

void TestErrorLog::missingFolderLosesTheRecordQuietly() {
    QDir(QStringLiteral("info")).removeRecursively();
    appendErrorLog(workerRecord("lost"));
    QVERIFY(!QFileInfo::exists(errorLogPath()));
    QVERIFY(!QFileInfo::exists(QStringLiteral("info")));
}

void TestErrorLog::uncaughtFailureWithoutHandlerWritesHandlerRecord() {
    setFailureHandler(nullptr);
    try {
        throw std::runtime_error("失败了");
    } catch (...) {
        reportCurrentException(QStringLiteral("test"));
    }
    const QString log = QString::fromUtf8(readLog());
    QVERIFY2(QRegularExpression(QStringLiteral("^失败了    [A-Z][a-z]{2} [A-Z][a-z]{2} [ 123]\\d "
                                               "\\d\\d:\\d\\d:\\d\\d \\d{4}\\n\\n$"))
                 .match(log)
                 .hasMatch(),
             qPrintable(log));
}

QTEST_GUILESS_MAIN(TestErrorLog)
#include "tst_error_log.moc"
