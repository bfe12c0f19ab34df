// The batch run's file rules without a window: the duplicate check, reading a
// chosen file, and the failure folder created from two threads at once.
#include "function/batch_files.h"
#include "function/function_zh.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

namespace {
void touch(const QString &path, const QByteArray &bytes = "x") {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class TestBatchFiles : public QObject {
    Q_OBJECT
private slots:
    void duplicateCheck_data();
    void duplicateCheck();
    void duplicateCheckRefusesAFolderItCannotList();
    void sourceFileLimits();
    void failureFolderFromTwoThreadsAtOnce();
    void eachFileIsTakenOnceHoweverItIsNamed();
    void aSourceInTheOutputFolderIsFoundThroughLinks();
};

void TestBatchFiles::duplicateCheck_data() {
    QTest::addColumn<QStringList>("existing"); // in the output folder; a trailing "/" makes a folder
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<int>("flag");
    QTest::addColumn<QStringList>("remaining"); // titles
    const QStringList none;
    QTest::newRow("empty output folder") << none << false << 0 << none;
    QTest::newRow("one title exists: the others remain in order")
        << QStringList{"b.txt", "other.txt"} << false << 1 << QStringList{"a.txt", "c.md"};
    QTest::newRow("every .txt title exists; c.md is never one")
        << QStringList{"a.txt", "b.txt", "c.md"} << false << 1 << QStringList{"c.md"};
    QTest::newRow("a folder named like a chosen file counts")
        << QStringList{"a.txt/"} << false << 1 << QStringList{"b.txt", "c.md"};
    QTest::newRow("a chosen file not ending in .txt is never a duplicate")
        << QStringList{"c.md"} << false << 0 << none;
    QTest::newRow("letter case counts where the file system keeps it")
        << QStringList{"A.txt", "B.TXT"} << false << 0 << none;
    QTest::newRow("letter case is ignored where the file system ignores it")
        << QStringList{"A.txt", "B.TXT"} << true << 1 << QStringList{"c.md"};
}

void TestBatchFiles::duplicateCheck() {
    QFETCH(QStringList, existing);
    QFETCH(bool, ignoreCase);
    QFETCH(int, flag);
    QFETCH(QStringList, remaining);
    QTemporaryDir source, output;
    const QStringList titles{"a.txt", "b.txt", "c.md"};
    QStringList paths;
    for (const QString &title : titles)
        paths << source.path() + QLatin1Char('/') + title;
    for (const QString &name : existing) {
        if (name.endsWith(QLatin1Char('/')))
            QVERIFY(QDir(output.path()).mkdir(name.chopped(1)));
        else
            touch(output.path() + QLatin1Char('/') + name);
    }
    const function_zh::DuplicateCheck check =
        function_zh::duibi_txt(paths, output.path(), ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
    QCOMPARE(check.flag, flag);
    QStringList expected;
    for (const QString &title : remaining)
        expected << source.path() + QLatin1Char('/') + title;
    QCOMPARE(check.remaining, expected);
}

void TestBatchFiles::duplicateCheckRefusesAFolderItCannotList() {
    QTemporaryDir dir;
    touch(dir.path() + QStringLiteral("/file"));
    for (const QString &folder :
         {dir.path() + QStringLiteral("/missing"), dir.path() + QStringLiteral("/file"), QString()})
        QVERIFY_EXCEPTION_THROWN(function_zh::duibi_txt({dir.path() + QStringLiteral("/a.txt")}, folder),
                                 function_zh::FolderUnreadableError);
}

void TestBatchFiles::sourceFileLimits() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.txt");
    QByteArray bytes;
    QCOMPARE(readSourceFile(path, &bytes), SourceRead::Unreadable);
    touch(path, QByteArray(int(kMaxSourceFileBytes), 'a'));
    QCOMPARE(readSourceFile(path, &bytes), SourceRead::Read);
    QCOMPARE(bytes.size(), int(kMaxSourceFileBytes));
    touch(path, QByteArray(int(kMaxSourceFileBytes) + 1, 'a'));
    bytes.clear();
    QCOMPARE(readSourceFile(path, &bytes), SourceRead::TooLarge);
    QVERIFY(bytes.isEmpty());
    QCOMPARE(readSourceFile(dir.path(), &bytes), SourceRead::Unreadable);
}

void TestBatchFiles::failureFolderFromTwoThreadsAtOnce() {
    QTemporaryDir dir;
    for (int round = 0; round < 200; ++round) {
        const QString output = dir.path() + QStringLiteral("/run%1").arg(round);
        QVERIFY(QDir().mkdir(output));
        std::atomic<int> ready{0};
        bool results[2] = {false, false};
        QString errors[2];
        const auto writer = [&](int i) {
            ++ready;
            while (ready.load() < 2) {
            }
            results[i] =
                writeFailureCopy(output, QStringLiteral("t%1.txt").arg(i), QStringLiteral("文"), &errors[i]);
        };
        std::thread a(writer, 0), b(writer, 1);
        a.join();
        b.join();
        QVERIFY2(results[0] && results[1], qPrintable(errors[0] + errors[1]));
        QCOMPARE(QDir(failureFolderPath(output)).entryList(QDir::Files).size(), 2);
    }
}

// Names a user can give one file by: the file's own link, a linked folder, a dotted path.
void TestBatchFiles::eachFileIsTakenOnceHoweverItIsNamed() {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in"));
    QVERIFY(QDir().mkpath(in));
    touch(in + QStringLiteral("/a.txt"));
    touch(in + QStringLiteral("/b.txt"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("other"))));
    touch(dir.filePath(QStringLiteral("other/a.txt")));
    QVERIFY(QFile::link(in, dir.filePath(QStringLiteral("folder link"))));
    QVERIFY(QFile::link(in + QStringLiteral("/a.txt"), dir.filePath(QStringLiteral("file link.txt"))));
    const QString a = in + QStringLiteral("/a.txt");
    const QStringList sources{a,
                              dir.filePath(QStringLiteral("folder link/a.txt")),
                              dir.filePath(QStringLiteral("file link.txt")),
                              in + QStringLiteral("/../in/a.txt"),
                              dir.filePath(QStringLiteral("other/a.txt")),
                              in + QStringLiteral("/gone.txt"),
                              in + QStringLiteral("/gone.txt"),
                              dir.filePath(QStringLiteral("folder link/b.txt"))};
    QCOMPARE(withoutSameFiles(sources),
             (QStringList{a, dir.filePath(QStringLiteral("other/a.txt")), in + QStringLiteral("/gone.txt"),
                          dir.filePath(QStringLiteral("folder link/b.txt"))}));
}

void TestBatchFiles::aSourceInTheOutputFolderIsFoundThroughLinks() {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in"));
    QVERIFY(QDir().mkpath(in));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
    QVERIFY(QFile::link(in, dir.filePath(QStringLiteral("link"))));
    const QString a = in + QStringLiteral("/a.txt"), b = dir.filePath(QStringLiteral("b.txt"));
    touch(a);
    touch(b);
    QCOMPARE(firstFileInFolder({b, a}, dir.filePath(QStringLiteral("out"))), QString());
    QCOMPARE(firstFileInFolder({b, a}, dir.filePath(QStringLiteral("link"))), a);
    QCOMPARE(firstFileInFolder({a, b}, dir.filePath(QStringLiteral("link/../in/"))), a);
    QCOMPARE(firstFileInFolder({a, b}, dir.path()), b);
    QCOMPARE(firstFileInFolder({dir.filePath(QStringLiteral("link/c.txt"))}, in),
             dir.filePath(QStringLiteral("link/c.txt")));
}

QTEST_APPLESS_MAIN(TestBatchFiles)
#include "tst_batch_files.moc"
