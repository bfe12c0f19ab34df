// A batch whose output folder is on a full disk: a tmpfs of a few hundred kilobytes,
// mounted where the test may mount (root on Linux), filled up before the run. Each file
// that does not fit fails with an entry naming it, leaves no partial file, the run goes
// on to the next, and nothing else in the folder is touched.
#include "../gui/gui_test_main.h"
#include "batch_outcome.h"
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

// The writers every saved file goes through: results, failure copies, exports, userinfo.ini.
void TestFullDisk::aFileThatDoesNotFitKeepsTheOldOneWhole_data() {
    QTest::addColumn<bool>("remembered"); // userinfo.ini rather than a text file
    QTest::newRow("a text file") << false;
    QTest::newRow("userinfo.ini") << true;
}

void TestFullDisk::aFileThatDoesNotFitKeepsTheOldOneWhole() {
    QFETCH(bool, remembered);
    const QString path = mountPoint.path() + QStringLiteral("/saved");
    const QByteArray old = "{'usr': {'username': 'old'}}";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(old) == old.size());
    }
    QVERIFY(fillUp(mountPoint.path() + QStringLiteral("/filler"), 0) > 0);
    if (remembered) {
        QVERIFY_EXCEPTION_THROWN(writeRememberedLogin(QStringLiteral("new"), path), RememberedLoginError);
    } else {
        QString error;
        QVERIFY(!saveTextFile(path, QStringLiteral("新的内容"), &error));
        QVERIFY2(error.contains(path), qPrintable(error));
    }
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
        if (!fits[i])
            QVERIFY2(errorLog.contains(names[i]),
                     qPrintable(names[i] + QStringLiteral(" not in:\n") + errorLog));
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
