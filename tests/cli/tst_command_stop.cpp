// A stop signal to a command-line batch: the files in flight finish and are recorded,
// the summary is printed and the status is 130; a resume then sends exactly the files
// that were never sent. The account's points count what the service charged.
#include "command_workspace.h"
#include "function/batch_command.h"
#include "function/batch_manifest.h"
#include "function/stop_signal.h"

#include <QElapsedTimer>
#include <QSet>
#include <QUrl>
#include <csignal>
#include <memory>

namespace {
const QString kConversion = QStringLiteral("/function/yjwycapi");
const QString kUser = QStringLiteral("stopper");
const QString kPassword = QStringLiteral("Stop.it.42");
constexpr int kFiles = 8;
constexpr int kInFlight = 4;

// The established connections that process `pid` holds to `port` (Linux: /proc), so
// that connections other clients left open do not count.
int connectionsOf(qint64 pid, int port) {
    QSet<QByteArray> sockets;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    // Qt reads the link "socket:[inode]" as a name relative to the folder.
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        const QByteArray target = fd.symLinkTarget().toUtf8();
        sockets << target.mid(target.lastIndexOf('/') + 1);
    }
    const QByteArray remote = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int count = 0;
    for (const QByteArray &line : readBytes(QStringLiteral("/proc/net/tcp")).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 9 && fields.at(2).endsWith(remote) && fields.at(3) == "01" &&
            sockets.contains("socket:[" + fields.at(9) + "]"))
            ++count;
    }
    return count;
}

QList<int> indicesWith(const QList<QJsonObject> &lines, const QString &outcome) {
    QList<int> indices;
    for (const QJsonObject &line : lines)
        if (line.value("outcome").toString() == outcome)
            indices << line.value("index").toInt();
    return indices;
}

// Sends the signals, one after another, once the run has begun and the program holds
// `connections` connections to the stand-in: with the login's own taken over by the
// first file, that many files are in flight.
RunOptions interruptWhenInFlight(const StandInProcess &service, int connections, QList<int> stops) {
    RunOptions options;
    options.environment.insert(QStringLiteral("MOXU_PASSWORD"), kPassword);
    auto seen = std::make_shared<QElapsedTimer>();
    auto sent = std::make_shared<int>(0);
    options.watch = [&service, connections, stops, seen, sent](QProcess &program, const QByteArray &out,
                                                               const QByteArray &err) {
        // With --json the human text is on standard error.
        const bool begun = out.contains("开始转换") || err.contains("开始转换");
        if (!seen->isValid() && begun &&
            connectionsOf(program.processId(), QUrl(service.settings().baseUrl).port()) >= connections)
            seen->start();
        // A moment more, so that the last helper's request is on its way too.
        if (seen->isValid() && seen->elapsed() > 300 && *sent < stops.size()) {
            ::kill(pid_t(program.processId()), stops.at(*sent));
            ++*sent;
        }
        return false;
    };
    return options;
}
} // namespace

class TestCommandStop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void stopFinishesFilesInFlightAndResumeSendsTheRest();
    void secondStopEndsAtOnceLeavingNothingPartial();
};

void TestCommandStop::initTestCase() {
    // A shell that starts the tests in the background ignores SIGINT for them, and so,
    // through exec, for the program, which keeps a signal ignored that it was given so.
    std::signal(SIGINT, SIG_DFL);
}

void TestCommandStop::stopFinishesFilesInFlightAndResumeSendsTheRest() {
    StandInProcess service;
    // Each conversion waits long enough for the stop to land while four are in flight.
    QVERIFY2(service.start({"--fault", kConversion + "=delay:2"}), qPrintable(service.problem()));
    const QString refused = signUpAccount(service, kUser, kPassword);
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    const int points = accountPoints(kUser, kPassword);
    Workspace work(service);
    for (int i = 1; i <= kFiles; ++i)
        work.source(QStringLiteral("%1.txt").arg(i), QStringLiteral("第%1篇文章。").arg(i).toUtf8());
    const QStringList arguments{QStringLiteral("--batch"),
                                QStringLiteral("--json"),
                                QStringLiteral("--parallel"),
                                QString::number(kInFlight),
                                QStringLiteral("--user"),
                                kUser,
                                QStringLiteral("--out"),
                                work.out(),
                                work.in()};

    const Outcome stopped = work.run(arguments, interruptWhenInFlight(service, kInFlight, {SIGINT}));
    QVERIFY2(!stopped.crashed, qPrintable(stopped.err));
    QCOMPARE(stopped.exitCode, kStoppedStatus);
    const QList<QJsonObject> lines = jsonLines(stopped.rawOut);
    QVERIFY2(!lines.isEmpty(), qPrintable(stopped.out + stopped.err));
    // The four in flight finished and nothing else was handed out.
    QCOMPARE(indicesWith(lines, QStringLiteral("converted")), (QList<int>{1, 2, 3, 4}));
    QCOMPARE(lines.last().value("stopped").toBool(), true);
    QCOMPARE(lines.last().value("not_sent").toInt(), kFiles - kInFlight);
    QVERIFY2(stopped.err.contains(QStringLiteral("未发送 4 篇")), qPrintable(stopped.err));
    // Recorded, and charged, once each.
    QCOMPARE(readBytes(manifestPath(work.out())).count("\"outcome\":\"converted\""), kInFlight);
    QCOMPARE(accountPoints(kUser, kPassword), points - kInFlight);

    RunOptions withPassword;
    withPassword.environment.insert(QStringLiteral("MOXU_PASSWORD"), kPassword);
    const Outcome resumed = work.run(QStringList{QStringLiteral("--resume")} + arguments, withPassword);
    QVERIFY2(!resumed.crashed, qPrintable(resumed.err));
    QCOMPARE(resumed.exitCode, kBatchAllConverted);
    const QList<QJsonObject> rest = jsonLines(resumed.rawOut);
    QCOMPARE(indicesWith(rest, QStringLiteral("skipped")), (QList<int>{1, 2, 3, 4}));
    QCOMPARE(indicesWith(rest, QStringLiteral("converted")), (QList<int>{5, 6, 7, 8}));
    QCOMPARE(accountPoints(kUser, kPassword), points - kFiles);
    for (int i = 1; i <= kFiles; ++i)
        QVERIFY2(QFileInfo(work.out() + QStringLiteral("/%1.txt").arg(i)).size() > 0,
                 qPrintable(QString::number(i)));
}

void TestCommandStop::secondStopEndsAtOnceLeavingNothingPartial() {
    StandInProcess service;
    // Far longer than the test waits: an answer that came would mean the program waited.
    QVERIFY2(service.start({"--fault", kConversion + "=delay:60"}), qPrintable(service.problem()));
    const QString refused = signUpAccount(service, kUser, kPassword);
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
    Workspace work(service);
    for (int i = 1; i <= 3; ++i)
        work.source(QStringLiteral("%1.txt").arg(i), QStringLiteral("第%1篇文章。").arg(i).toUtf8());

    const Outcome ended =
        work.run({"--batch", "--parallel", "2", "--user", kUser, "--out", work.out(), work.in()},
                 interruptWhenInFlight(service, 2, {SIGINT, SIGTERM}));
    QVERIFY2(!ended.crashed, qPrintable(ended.err));
    QCOMPARE(ended.exitCode, kStoppedStatus);
    // Only the manifest's opening line: no result, no failure copy, no temporary file.
    QCOMPARE(QDir(work.out()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{kManifestName});
    QCOMPARE(readManifest(work.out()).latest.size(), 0);
}

QTEST_GUILESS_MAIN(TestCommandStop)
#include "tst_command_stop.moc"
