// Closing the window while the SMS countdown runs ends the program at once and cleanly.
#include "support/harness_environment.h"
#include "support/timing.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

class TestCountdownShutdown : public QObject {
    Q_OBJECT
private slots:
    void closingDuringTheCountdownEndsTheProgram();
};

void TestCountdownShutdown::closingDuringTheCountdownEndsTheProgram() {
    QProcess harness;
    harness.setProgram(QStringLiteral(MOXU_HARNESS));
    harness.setProcessEnvironment(harnessEnvironment());
    QElapsedTimer sinceClose;
    QByteArray output;
    connect(&harness, &QProcess::readyReadStandardOutput, this, [&] {
        output += harness.readAllStandardOutput();
        if (!sinceClose.isValid() && output.contains("closing"))
            sinceClose.start();
    });
    harness.start();
    QVERIFY(harness.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(harness.state() == QProcess::NotRunning, kMustHappenMs);
    const QByteArray errors = harness.readAllStandardError();
    QVERIFY2(sinceClose.isValid(), errors.right(4000).constData());
    const qint64 elapsed = sinceClose.elapsed();

    // The countdown was still running when the window closed.
    QVERIFY2(output.contains("closing ") && !output.contains("closing 0"), output.constData());
    QVERIFY2(harness.exitStatus() == QProcess::NormalExit, errors.right(4000).constData());
    QCOMPARE(harness.exitCode(), 0);
    QVERIFY2(!errors.contains("QThread: Destroyed while thread is still running"),
             "a running thread was destroyed");
    // The sleeping countdown is woken at quit rather than waited for.
    if (!sanitizedBuild())
        QVERIFY2(elapsed < 1000, qPrintable(QStringLiteral("ended %1 ms after closing").arg(elapsed)));
}

QTEST_GUILESS_MAIN(TestCountdownShutdown)
#include "tst_countdown_shutdown.moc"
