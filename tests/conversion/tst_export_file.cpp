// The export writer without a window: where the file goes, its bytes, and that a
// refused name or a failed write never touches what is already on disk.
#include "function/export_file.h"

#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace {
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
QByteArray platformLines(QByteArray utf8) {
#ifdef Q_OS_WIN
    utf8.replace("\n", "\r\n");
#endif
    return utf8;
}
// Every file under root, with its bytes, so that a refused export can be shown to change nothing.
QMap<QString, QByteArray> snapshot(const QString &root) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path, readAll(path));
    }
    return files;
}
} // namespace

class TestExportFile : public QObject {
    Q_OBJECT
private slots:
    void writesUtf8WithoutBomAndPlatformLineEnds();
    void namesMapToFiles_data();
    void namesMapToFiles();
    void replacesAnExistingFile();
    void refusedNamesChangeNothing_data();
    void refusedNamesChangeNothing();
    void acceptsOrdinaryNames_data();
    void acceptsOrdinaryNames();
    void unwritableFolderFails();
    void failedWriteKeepsTheOldFile();
};

void TestExportFile::writesUtf8WithoutBomAndPlatformLineEnds() {
    QTemporaryDir dir;
    const QString text = QStringLiteral("第一行\n第二行 😀\n\n末行");
    QCOMPARE(exportText(dir.path(), QStringLiteral("结果"), text), ExportStatus::Written);
    const QByteArray bytes = readAll(dir.path() + QStringLiteral("/结果.txt"));
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(bytes, platformLines(text.toUtf8()));
}

void TestExportFile::namesMapToFiles_data() {
    QTest::addColumn<QString>("folderSuffix");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("an empty name writes .txt") << ""
                                               << ""
                                               << ".txt";
    QTest::newRow("a name ending in .txt still gets .txt") << ""
                                                           << "a.txt"
                                                           << "a.txt.txt";
    QTest::newRow("spaces inside and in front are kept") << ""
                                                         << " a b"
                                                         << " a b.txt";
    QTest::newRow("a folder given with a final slash gets no second one") << "/"
                                                                          << "x"
                                                                          << "x.txt";
    // The file is name + ".txt", so a dot or space at the end of the name is inside it.
    QTest::newRow("a trailing dot") << ""
                                    << "trailing."
                                    << "trailing..txt";
    QTest::newRow("a trailing space") << ""
                                      << "trailing "
                                      << "trailing .txt";
    QTest::newRow("a name of dots and spaces") << ""
                                               << ". ."
                                               << ". ..txt";
}

void TestExportFile::namesMapToFiles() {
    QFETCH(QString, folderSuffix);
    QFETCH(QString, name);
    QFETCH(QString, fileName);
    QTemporaryDir dir;
    const QString folder = dir.path() + folderSuffix;
    QCOMPARE(exportFilePath(folder, name), dir.path() + QLatin1Char('/') + fileName);
    QCOMPARE(exportText(folder, name, QStringLiteral("内容")), ExportStatus::Written);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{fileName});
    QCOMPARE(readAll(dir.path() + QLatin1Char('/') + fileName), QStringLiteral("内容").toUtf8());
}

void TestExportFile::replacesAnExistingFile() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.txt");
    writeFile(path, QByteArray(4096, 'o'));
    QCOMPARE(exportText(dir.path(), QStringLiteral("a"), QStringLiteral("新")), ExportStatus::Written);
    QCOMPARE(readAll(path), QStringLiteral("新").toUtf8());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.txt")});
}

void TestExportFile::refusedNamesChangeNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("a parent step leaves the folder") << "../x";
    QTest::newRow("a slash names a subfolder") << "a/b";
    QTest::newRow("a backslash is a separator on Windows") << "a\\b";
    QTest::newRow("two dots alone") << "..";
    QTest::newRow("the console device") << "con";
    QTest::newRow("a device name before an extension") << "con.txt";
    QTest::newRow("device names ignore case") << "Nul";
    QTest::newRow("numbered port") << "LPT1";
    QTest::newRow("numbered serial port with extension") << "com9.log";
    QTest::newRow("question mark") << "x?";
    QTest::newRow("colon would open a stream on NTFS") << "a:b";
    QTest::newRow("angle brackets, quote, bar, star") << "<\"|*>";
    QTest::newRow("a device name before a trailing dot") << "con.";
    QTest::newRow("a device name before a trailing space") << "aux ";
    QTest::newRow("control character") << QStringLiteral("a\tb");
    QTest::newRow("line feed") << QStringLiteral("a\nb");
}

void TestExportFile::refusedNamesChangeNothing() {
    QFETCH(QString, name);
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(folder));
    // Where a careless join of folder, name and ".txt" would have written (every
    // one of these is a legal path on Linux): an old file waits there.
    const QString naive = folder + QLatin1Char('/') + name + QStringLiteral(".txt");
    writeFile(naive, "old");
    const auto before = snapshot(root.path());
    QCOMPARE(exportText(folder, name, QStringLiteral("new")), ExportStatus::BadName);
    QCOMPARE(snapshot(root.path()), before);
    QCOMPARE(readAll(naive), QByteArray("old"));
}

void TestExportFile::acceptsOrdinaryNames_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("Chinese") << QStringLiteral("这是默认值");
    QTest::newRow("a device name inside a longer word") << "console";
    QTest::newRow("COM without a digit") << "com";
    QTest::newRow("COM10 is no device") << "com10";
    QTest::newRow("a single dot") << "x.y";
    QTest::newRow("leading dot") << ".hidden";
    QTest::newRow("emoji") << QStringLiteral("😀");
}

void TestExportFile::acceptsOrdinaryNames() {
    QFETCH(QString, name);
    QVERIFY(isAcceptableExportName(name));
}

void TestExportFile::unwritableFolderFails() {
    QTemporaryDir dir;
    QCOMPARE(exportText(dir.path() + QStringLiteral("/missing"), QStringLiteral("a"), QStringLiteral("x")),
             ExportStatus::WriteFailed);
    writeFile(dir.path() + QStringLiteral("/plain"), "file");
    QCOMPARE(exportText(dir.path() + QStringLiteral("/plain"), QStringLiteral("a"), QStringLiteral("x")),
             ExportStatus::WriteFailed);
    QCOMPARE(exportText(dir.path(), QString(300, QLatin1Char('n')), QStringLiteral("x")),
             ExportStatus::WriteFailed);
    // A read-only folder: permissions do not stop root, a pseudo file system does.
    QString readOnly = dir.path() + QStringLiteral("/ro");
    if (geteuid() == 0) {
        readOnly = QStringLiteral("/proc");
    } else {
        QVERIFY(QDir().mkpath(readOnly));
        writeFile(readOnly + QStringLiteral("/a.txt"), "old");
        QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    QCOMPARE(exportText(readOnly, QStringLiteral("a"), QStringLiteral("x")), ExportStatus::WriteFailed);
    if (geteuid() != 0) {
        QCOMPARE(readAll(readOnly + QStringLiteral("/a.txt")), QByteArray("old"));
        QFile::setPermissions(readOnly,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

void TestExportFile::failedWriteKeepsTheOldFile() {
    // A file size limit fails the write part-way, as a full disk would.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.txt");
    writeFile(path, "old");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    const ExportStatus status =
        exportText(dir.path(), QStringLiteral("a"), QString(200000, QLatin1Char('x')));
    setrlimit(RLIMIT_FSIZE, &saved);
    QCOMPARE(status, ExportStatus::WriteFailed);
    QCOMPARE(readAll(path), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("a.txt")});
}

QTEST_GUILESS_MAIN(TestExportFile)
#include "tst_export_file.moc"
