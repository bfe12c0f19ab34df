// Closing the window ends the process within about a second even while a worker is
// blocked where nothing can wake it, and it ends cleanly (no abort over a running QThread).
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

class TestWindowShutdown : public QObject {
    Q_OBJECT
private slots:
    void closingEndsTheProcessDespiteABlockedWorker();
};

void TestWindowShutdown::closingEndsTheProcessDespiteABlockedWorker() {
    QProcess harness;
    harness.setProgram(QStringLiteral(MOXU_HARNESS));
    // The end of the program does not depend on the display; without X there are no
    // D-Bus helper threads either, whose uninstrumented library ThreadSanitizer misreads.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    harness.setProcessEnvironment(environment);
    QElapsedTimer sinceClose;
    QByteArray output;
    connect(&harness, &QProcess::readyReadStandardOutput, this, [&] {
        output += harness.readAllStandardOutput();
        if (!sinceClose.isValid() && output.contains("closing"))
            sinceClose.start();
    });
    harness.start();
    QVERIFY(harness.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(output.contains("worker waiting") && sinceClose.isValid(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(harness.state() == QProcess::NotRunning, 10000);
    const qint64 elapsed = sinceClose.elapsed();

    QCOMPARE(harness.exitStatus(), QProcess::NormalExit);
    QCOMPARE(harness.exitCode(), 0);
    // 800 ms of grace for the workers, then the process ends; allow for a loaded machine.
    QVERIFY2(elapsed < 1500, qPrintable(QStringLiteral("ended %1 ms after closing").arg(elapsed)));
    QVERIFY2(!harness.readAllStandardError().contains("QThread: Destroyed while thread is still running"),
             "a running thread was destroyed");
}

QTEST_GUILESS_MAIN(TestWindowShutdown)
#include "tst_window_shutdown.moc"
