// Closing the window in the middle of a run ends the program at once and cleanly: exit
// status 0, no thread destroyed while running, no sanitizer report. Each case runs the
// harness many times, several at once, because a race at exit shows only now and then.
#include "support/harness_environment.h"
#include "support/timing.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>
#include <vector>

namespace {

constexpr int kRuns = 20;

struct Run {
    QTemporaryDir folder; // its working folder: runs at once must not share files
    QProcess process;
    QByteArray output;
    QElapsedTimer sinceClose;
};

// What a sanitizer or Qt prints when the end of the program went wrong.
const char *const kReports[] = {"AddressSanitizer", "LeakSanitizer", "ThreadSanitizer",
                                "runtime error:", "QThread: Destroyed while thread is still running"};

} // namespace

class TestCleanExit : public QObject {
    Q_OBJECT
private slots:
    void closingMidRunEndsTheProgram_data();
    void closingMidRunEndsTheProgram();
};

void TestCleanExit::closingMidRunEndsTheProgram_data() {
    QTest::addColumn<QString>("scenario");
    QTest::newRow("during the SMS countdown") << QStringLiteral("countdown");
    QTest::newRow("while a single conversion waits for its reply") << QStringLiteral("conversion");
    QTest::newRow("while a login waits for its reply") << QStringLiteral("login");
    QTest::newRow("in the middle of a batch run") << QStringLiteral("batch");
    QTest::newRow("in the middle of a detection run") << QStringLiteral("detection");
}

void TestCleanExit::closingMidRunEndsTheProgram() {
    QFETCH(QString, scenario);
    // A few at a time: enough to vary the timing, few enough that a loaded machine
    // does not turn the one-second promise into a measure of the scheduler. Under a
    // sanitizer there is no time bound, only the suite's budget.
    const int cores = QThread::idealThreadCount();
    const int parallel = sanitizedBuild() ? qBound(1, cores / 2, 10) : qBound(1, cores / 4, 5);
    std::vector<std::unique_ptr<Run>> runs;
    qint64 slowest = 0;
    for (int started = 0; started < kRuns; started += parallel) {
        std::vector<Run *> wave;
        for (int i = started; i < qMin(kRuns, started + parallel); ++i) {
            runs.push_back(std::make_unique<Run>());
            Run *run = runs.back().get();
            wave.push_back(run);
            run->process.setProgram(QStringLiteral(MOXU_HARNESS));
            run->process.setArguments({scenario});
            run->process.setWorkingDirectory(run->folder.path());
            run->process.setProcessEnvironment(harnessEnvironment());
            connect(&run->process, &QProcess::readyReadStandardOutput, this, [run] {
                run->output += run->process.readAllStandardOutput();
                if (!run->sinceClose.isValid() && run->output.contains("closing"))
                    run->sinceClose.start();
            });
            run->process.start();
        }
        for (Run *run : wave) {
            QTRY_VERIFY_WITH_TIMEOUT(run->process.state() == QProcess::NotRunning, kMustHappenMs);
            const qint64 elapsed = run->sinceClose.isValid() ? run->sinceClose.elapsed() : -1;
            const QByteArray errors = run->process.readAllStandardError();
            const QByteArray why = run->output + run->process.errorString().toUtf8() + errors.right(4000);
            QVERIFY2(elapsed >= 0, why.constData());
            // A worker was still running when the window closed, so the exit had to end it.
            QVERIFY2(!run->output.contains("closing 0"), why.constData());
            QVERIFY2(run->process.exitStatus() == QProcess::NormalExit, why.constData());
            QVERIFY2(run->process.exitCode() == 0, why.constData());
            for (const char *report : kReports)
                QVERIFY2(!errors.contains(report), why.constData());
            slowest = qMax(slowest, elapsed);
            // The file converted before the close is whole, and nothing half-written is left.
            if (scenario == QLatin1String("batch")) {
                const QDir out(run->folder.filePath(QStringLiteral("batch-out")));
                QStringList written = out.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
                written.removeOne(
                    QStringLiteral(".moxu-batch.jsonl")); // the runs' manifest, kept for a resume
                QCOMPARE(written, QStringList{QStringLiteral("a.txt")});
                QFile converted(out.filePath(QStringLiteral("a.txt")));
                QVERIFY(converted.open(QIODevice::ReadOnly));
                QCOMPARE(QString::fromUtf8(converted.readAll()), QStringLiteral("改写"));
            }
        }
    }
    qInfo("%s: %d exits, the slowest %lld ms after closing", qPrintable(scenario), kRuns, slowest);
    // The running work is woken at quit rather than waited for.
    if (!sanitizedBuild())
        QVERIFY2(slowest < 1000, qPrintable(QStringLiteral("ended %1 ms after closing").arg(slowest)));
}

QTEST_GUILESS_MAIN(TestCleanExit)
#include "tst_clean_exit.moc"
