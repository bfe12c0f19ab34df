// How the program ends: closing the window ends the process within about a second even
// while a worker is blocked where nothing can wake it, and cleanly (no abort over a
// running QThread); a toast still on screen keeps it running until the toast closes.
#include "support/harness_environment.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

class TestWindowShutdown : public QObject {
    Q_OBJECT
private slots:
    void closingEndsTheProcessDespiteABlockedWorker();
    void aToastOnScreenKeepsTheProgramUntilItCloses();

private:
    // Runs the harness; returns the milliseconds from the window's close to the process's end.
    qint64 runHarness(const QStringList &arguments, const QByteArray &ready, QProcess &harness);
};

qint64 TestWindowShutdown::runHarness(const QStringList &arguments, const QByteArray &ready,
                                      QProcess &harness) {
    harness.setProgram(QStringLiteral(MOXU_HARNESS));
    harness.setArguments(arguments);
    harness.setProcessEnvironment(harnessEnvironment());
    QElapsedTimer sinceClose;
    QByteArray output;
    connect(&harness, &QProcess::readyReadStandardOutput, this, [&] {
        output += harness.readAllStandardOutput();
        if (!sinceClose.isValid() && output.contains("closing"))
            sinceClose.start();
    });
    harness.start();
    if (!harness.waitForStarted())
        return -1;
    (void)QTest::qWaitFor([&] { return output.contains(ready) && sinceClose.isValid(); }, 20000);
    (void)QTest::qWaitFor([&] { return harness.state() == QProcess::NotRunning; }, 10000);
    if (harness.state() != QProcess::NotRunning || !sinceClose.isValid())
        return -1;
    return sinceClose.elapsed();
}

void TestWindowShutdown::closingEndsTheProcessDespiteABlockedWorker() {
    QProcess harness;
    const qint64 elapsed = runHarness({}, "worker waiting", harness);
    QVERIFY2(elapsed >= 0, "the harness did not close its window and end");

    QCOMPARE(harness.exitStatus(), QProcess::NormalExit);
    QCOMPARE(harness.exitCode(), 0);
    // 800 ms of grace for the workers, then the process ends; allow for a loaded machine.
    QVERIFY2(elapsed < 1500, qPrintable(QStringLiteral("ended %1 ms after closing").arg(elapsed)));
    QVERIFY2(!harness.readAllStandardError().contains("QThread: Destroyed while thread is still running"),
             "a running thread was destroyed");
}

void TestWindowShutdown::aToastOnScreenKeepsTheProgramUntilItCloses() {
    QProcess harness;
    const qint64 elapsed = runHarness({QStringLiteral("toast"), QStringLiteral("600")}, "closing", harness);
    QVERIFY2(elapsed >= 0, "the harness did not close its window and end");
    QVERIFY2(harness.exitStatus() == QProcess::NormalExit,
             harness.readAllStandardError().right(4000).constData());
    QCOMPARE(harness.exitCode(), 0);
    QVERIFY2(elapsed >= 500, qPrintable(QStringLiteral("ended %1 ms after closing").arg(elapsed)));
}

QTEST_GUILESS_MAIN(TestWindowShutdown)
#include "tst_window_shutdown.moc"
