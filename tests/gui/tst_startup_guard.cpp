// The start-up guard: what a failing start leaves in info/error.log and the exit status.
#include "function/error_log.h"
#include "maingui/application.h"

#include <QtTest>
#include <stdexcept>

class TestStartupGuard : public QObject {
    Q_OBJECT
private slots:
    void init() {
        QDir().mkpath(QStringLiteral("info"));
        QFile::remove(errorLogPath());
    }
    void failingStartLeavesOneStartupRecord_data();
    void failingStartLeavesOneStartupRecord();
    void normalEndWritesNothingAndKeepsTheStatus();

private:
    static QByteArray log() {
        QFile f(errorLogPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

void TestStartupGuard::failingStartLeavesOneStartupRecord_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("standardException");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("the failure's text, then two line ends")
        << "userinfo.ini 无法读取" << true << QByteArray("userinfo.ini 无法读取\n\n");
    QTest::newRow("an empty message is just the two line ends") << "" << true << QByteArray("\n\n");
    QTest::newRow("a failure without a message") << "" << false << QByteArray("\n\n");
}

void TestStartupGuard::failingStartLeavesOneStartupRecord() {
    QFETCH(QString, message);
    QFETCH(bool, standardException);
    QFETCH(QByteArray, expected);
    const int rc = runGuarded([&]() -> int {
        if (standardException)
            throw std::runtime_error(message.toStdString());
        throw 42;
    });
    QVERIFY(rc != 0);
    QCOMPARE(log(), expected);
}

void TestStartupGuard::normalEndWritesNothingAndKeepsTheStatus() {
    QCOMPARE(runGuarded([] { return 0; }), 0);
    QCOMPARE(runGuarded([] { return 7; }), 7);
    QVERIFY(log().isEmpty());
}

QTEST_GUILESS_MAIN(TestStartupGuard)
#include "tst_startup_guard.moc"
