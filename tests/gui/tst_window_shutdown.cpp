// How the program ends: closing the window ends the process within about a second even
// while a worker is blocked where nothing can wake it, and cleanly (no abort over a
// running QThread); a toast still on screen keeps it running until the toast closes.
#include "support/harness_environment.h"
#include "support/timing.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

class TestWindowShutdown : public QObject {
    Q_OBJECT
private slots:
    void closingEndsTheProcessDespiteABlockedWorker();
    void aToastOnScreenKeepsTheProgramUntilItCloses();

private:
    // Runs the harness; returns the milliseconds from the window's close to the process's end.
    qint64 runHarness(const QStringList &arguments, const QByteArray &ready, QProcess &harness);
    QByteArray output; // what the harness printed
};

qint64 TestWindowShutdown::runHarness(const QStringList &arguments, const QByteArray &ready,
                                      QProcess &harness) {
    harness.setProgram(QStringLiteral(MOXU_HARNESS));
    harness.setArguments(arguments);
    harness.setProcessEnvironment(harnessEnvironment());
    QElapsedTimer sinceClose;
    output.clear();
    connect(&harness, &QProcess::readyReadStandardOutput, this, [&] {
        output += harness.readAllStandardOutput();
        if (!sinceClose.isValid() && output.contains("closing"))
            sinceClose.start();
    });
    harness.start();
    if (!harness.waitForStarted(kMustHappenMs))
        return -1;
    (void)QTest::qWaitFor([&] { return output.contains(ready) && sinceClose.isValid(); }, kMustHappenMs);
    (void)QTest::qWaitFor([&] { return harness.state() == QProcess::NotRunning; }, kMustHappenMs);
    if (harness.state() != QProcess::NotRunning || !sinceClose.isValid())
        return -1;
    output += harness.readAllStandardOutput();
    return sinceClose.elapsed();
}

void TestWindowShutdown::closingEndsTheProcessDespiteABlockedWorker() {
    QProcess harness;
    const qint64 elapsed = runHarness({}, "worker waiting", harness);
    QVERIFY2(elapsed >= 0, "the harness did not close its window and end");

    QCOMPARE(harness.exitStatus(), QProcess::NormalExit);
    QCOMPARE(harness.exitCode(), 0);
    // 800 ms of grace for the workers, then the process ends; allow for a loaded machine.
    // Under a sanitizer only the ending is checked: the milliseconds are the machine's.
    if (!sanitizedBuild())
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
    // How long the toast kept the event loop running, by the harness's own clock.
    const QRegularExpressionMatch loop =
        QRegularExpression(QStringLiteral("loop ended (\\d+) ms after closing"))
            .match(QString::fromUtf8(output));
    QVERIFY2(loop.hasMatch(), output.constData());
    const qint64 kept = loop.captured(1).toLongLong();
    QVERIFY2(kept >= 500, qPrintable(QStringLiteral("the loop ended %1 ms after closing").arg(kept)));
}

QTEST_GUILESS_MAIN(TestWindowShutdown)
#include "tst_window_shutdown.moc"
