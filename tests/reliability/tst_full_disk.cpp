// A batch whose output folder is on a full disk: a tmpfs of a few hundred kilobytes,
// mounted where the test may mount (root on Linux), filled up before the run. Each file
// that does not fit fails with an entry naming it, leaves no partial file, the run goes
// on to the next, and nothing else in the folder is touched.
#include "../gui/gui_test_main.h"
#include "batch_outcome.h"
#include "function/detection_report.h"
#include "function/endpoints.h"
#include "function/remembered_login.h"
#include "function/text_file.h"
#include "function/utf8.h"
#include "function/worker.h"
#include "support/fake_service.h"
#include "support/timing.h"

#include <QCryptographicHash>
#include <atomic>
#include <sys/mount.h>

namespace {

QByteArray rewriteReply(const QString &rewrite) {
    ResultMap map{{"code", 200},
                  {"msg", "ok"},
                  {"data", {{"y_content", "原文"}, {"n_content", qstringToUtf8(rewrite)}}}};
    return QByteArray::fromStdString(map.dump());
}

// Writes zeros into `path` until the disk refuses more, keeping `room` bytes free; the
// size written, or -1 when the disk did not fill.
qint64 fillUp(const QString &path, qint64 room) {
    QFile filler(path);
    // Unbuffered: a buffer left over from the refused write would fill the room again at close.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return -1;
    const QByteArray block(4096, '\0');
    qint64 written = 0;
    while (filler.write(block) == block.size())
        written += block.size();
    filler.resize(qMax<qint64>(0, written - room));
    filler.close();
    return QFileInfo(path).size();
}

} // namespace

Q_DECLARE_METATYPE(QList<bool>)

class TestFullDisk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void aFileThatDoesNotFitKeepsTheOldOneWhole_data();
    void aFileThatDoesNotFitKeepsTheOldOneWhole();
    void eachFileThatDoesNotFitFailsAndTheRunGoesOn_data();
    void eachFileThatDoesNotFitFailsAndTheRunGoesOn();

private:
    FakeService service;
    std::unique_ptr<Myui> window;
    QTemporaryDir mountPoint;
    bool mounted = false;
};

void TestFullDisk::initTestCase() {
    registerResultMapType();
    QVERIFY(mountPoint.isValid());
    if (::mount("moxu-full-disk", mountPoint.path().toLocal8Bit().constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                "size=256k,mode=0700") != 0)
        QSKIP("this machine does not let the test mount a small tmpfs (needs root on Linux)");
    mounted = true;
    service.useAsService();
    service.setReply(endpoints::kVersionPath,
                     FakeReply::json(R"({"banben": 4.02, "info": "", "state": false})"));
}

void TestFullDisk::cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(runningWorkerCount(), 0, kMustHappenMs);
    window.reset();
    UiPrompts::clearPresets();
    if (mounted)
        for (const QFileInfo &entry :
             QDir(mountPoint.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            entry.isDir() ? (void)QDir(entry.filePath()).removeRecursively()
                          : (void)QFile::remove(entry.filePath());
}

void TestFullDisk::cleanupTestCase() {
    if (mounted)
        QCOMPARE(::umount(mountPoint.path().toLocal8Bit().constData()), 0);
}

// The writers every saved file goes through: results, failure copies and exports (text
// files), userinfo.ini, and detection reports. A write that half fits is the hard case:
// the system takes part of it without a word and refuses only the rest.
void TestFullDisk::aFileThatDoesNotFitKeepsTheOldOneWhole_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<qint64>("room"); // left free on the disk
    QTest::addColumn<int>("size");    // of the new file
    QTest::newRow("a text file, no room at all") << "text" << qint64(0) << 12;
    QTest::newRow("a text file, half of it fits") << "text" << qint64(8192) << 16384;
    QTest::newRow("a text file larger than Qt's buffer, a quarter fits") << "text" << qint64(16384) << 65536;
    QTest::newRow("userinfo.ini, no room at all") << "userinfo" << qint64(0) << 12;
    QTest::newRow("userinfo.ini, half of it fits") << "userinfo" << qint64(8192) << 16384;
    QTest::newRow("a report, no room at all") << "report" << qint64(0) << 100;
    QTest::newRow("a report, half of it fits") << "report" << qint64(8192) << 16384;
    QTest::newRow("a report larger than Qt's buffer, a quarter fits") << "report" << qint64(16384) << 65536;
}

void TestFullDisk::aFileThatDoesNotFitKeepsTheOldOneWhole() {
    QFETCH(QString, writer);
    QFETCH(qint64, room);
    QFETCH(int, size);
    const QString path = mountPoint.path() + QStringLiteral("/saved");
    const QByteArray old = "{'usr': {'username': 'old'}}";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
    }
    QVERIFY(fillUp(mountPoint.path() + QStringLiteral("/filler"), room) > 0);
    QString error;
    if (writer == QLatin1String("userinfo")) {
        try {
            writeRememberedLogin(QString(size, QLatin1Char('n')), path);
            QFAIL("userinfo.ini was written");
        } catch (const RememberedLoginError &e) {
            error = QString::fromUtf8(e.what());
        }
    } else if (writer == QLatin1String("report")) {
        QVERIFY(!saveFileAtomically(path, QByteArray(size, 'r'), &error));
    } else {
        QVERIFY(!saveTextFile(path, QString(size, QLatin1Char('t')), &error));
    }
    // The user is told the disk is full, not that something unknown went wrong.
    QVERIFY2(error.contains(path) && error.contains(QLatin1String("No space left on device")),
             qPrintable(error));
    QCOMPARE(fileBytes(path), old);
    QCOMPARE(QDir(mountPoint.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{QStringLiteral("filler"), QStringLiteral("saved")}));
}

void TestFullDisk::eachFileThatDoesNotFitFailsAndTheRunGoesOn_data() {
    QTest::addColumn<qint64>("room");
    QTest::addColumn<QList<bool>>("fits"); // per file, in the run's order
    QTest::newRow("no room at all") << qint64(0) << QList<bool>{false, false, false};
    // The short rewrites fit, the long one in the middle does not.
    QTest::newRow("room for the short rewrites only") << qint64(48 * 1024) << QList<bool>{true, false, true};
}

void TestFullDisk::eachFileThatDoesNotFitFailsAndTheRunGoesOn() {
    QFETCH(qint64, room);
    QFETCH(QList<bool>, fits);
    // The output folder's filesystem is what fills up; the program's own log lives elsewhere.
    const QString output = mountPoint.path() + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(output));
    const QString fillerPath = mountPoint.path() + QStringLiteral("/filler");
    const qint64 fillerSize = fillUp(fillerPath, room);
    QVERIFY(fillerSize > 0);
    const QByteArray fillerHash = QCryptographicHash::hash(fileBytes(fillerPath), QCryptographicHash::Sha256);

    const QString shortRewrite = QStringLiteral("短的改写。").repeated(100);       // about 1.5 KB
    const QString longRewrite = QStringLiteral("很长的改写文字。").repeated(8000); // about 190 KB
    std::map<QString, QString> rewrites{{QStringLiteral("a.txt"), shortRewrite},
                                        {QStringLiteral("b.txt"), longRewrite},
                                        {QStringLiteral("c.txt"), shortRewrite}};
    auto next = std::make_shared<std::atomic<int>>(0);
    const QByteArray replies[] = {rewriteReply(shortRewrite), rewriteReply(longRewrite),
                                  rewriteReply(shortRewrite)};
    service.setHandler(endpoints::kConversionPath, [next, replies](const RecordedRequest &) {
        return FakeReply::json(replies[qMin(next->fetch_add(1), 2)]);
    });
    service.clearRequests();
    BatchSources sources;
    const QStringList paths = sources.add({{QStringLiteral("a.txt"), QStringLiteral("第一篇。")},
                                           {QStringLiteral("b.txt"), QStringLiteral("第二篇。")},
                                           {QStringLiteral("c.txt"), QStringLiteral("第三篇。")}});
    QMap<QString, QByteArray> sourceBytes;
    for (const QString &path : paths)
        sourceBytes[path] = fileBytes(path);

    QFile::remove(errorLogPath());
    window = std::make_unique<Myui>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get(), kMustHappenMs));
    startBatch(*window, paths, output);
    QString why;
    QVERIFY2(batchEnded(*window, &why), qPrintable(why));
    // The run went on past every failed write.
    QCOMPARE(service.requestsTo(endpoints::kConversionPath).size(), 3);

    BatchOutcomes outcomes;
    verifyEverySourceAccountedFor(
        *window, sources, output, [&](const QString &name) { return rewrites.at(name); }, &outcomes);
    if (QTest::currentTestFailed())
        return;
    const QStringList names{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")};
    const QString errorLog = QString::fromUtf8(readErrorLog());
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(QFileInfo::exists(output + QLatin1Char('/') + names[i]), fits[i]);
        if (!fits[i]) {
            const QStringList lines = errorLog.split(QLatin1Char('\n')).filter(names[i]);
            // Its result and its failure copy each have a line; both say why.
            QVERIFY2(!lines.isEmpty() && lines.filter(QLatin1String("No space left on device")) == lines,
                     qPrintable(names[i] + QStringLiteral(" not said to be out of room in:\n") + errorLog));
        }
    }
    // Nothing else was touched: the filler, the sources, the rest of the disk.
    QCOMPARE(QFileInfo(fillerPath).size(), fillerSize);
    QCOMPARE(QCryptographicHash::hash(fileBytes(fillerPath), QCryptographicHash::Sha256), fillerHash);
    for (auto it = sourceBytes.cbegin(); it != sourceBytes.cend(); ++it)
        QCOMPARE(fileBytes(it.key()), it.value());
    QCOMPARE(QDir(mountPoint.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{QStringLiteral("filler"), QStringLiteral("out")}));
}

MOXU_GUI_TEST_MAIN(TestFullDisk)
#include "tst_full_disk.moc"
