// Which result name a source gets, and which sources would share one.
#include "function/article_source.h"

#include <QtTest>

class TestArticleSource : public QObject {
    Q_OBJECT
private slots:
    void resultNames_data();
    void resultNames();
    void clashes_data();
    void clashes();
};

void TestArticleSource::resultNames_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("result");
    QTest::newRow("a text file keeps its name") << "文章.txt"
                                                << "文章.txt";
    QTest::newRow("a document gives a text file") << "文章.docx"
                                                  << "文章.txt";
    QTest::newRow("the suffix in any letter case") << "A.DocX"
                                                   << "A.txt";
    QTest::newRow("only the last suffix counts") << "a.txt.docx"
                                                 << "a.txt.txt";
    QTest::newRow("a name that is only the suffix") << ".docx"
                                                    << ".txt";
    QTest::newRow("any other name as it is") << "a.docx.md"
                                             << "a.docx.md";
}

void TestArticleSource::resultNames() {
    QFETCH(QString, title);
    QFETCH(QString, result);
    QCOMPARE(resultFileName(title), result);
}

void TestArticleSource::clashes_data() {
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QStringList>("clashing"); // "name: source, source" per clash
    QTest::newRow("a text file and a document of one name")
        << QStringList{"/in/b.txt", "/in/a.txt", "/in/a.docx"} << true
        << QStringList{"a.txt: /in/a.txt, /in/a.docx"};
    QTest::newRow("different names") << QStringList{"/in/a.txt", "/in/b.docx"} << true << QStringList{};
    QTest::newRow("names that differ in letter case, where the file system ignores it")
        << QStringList{"/in/A.txt", "/in/a.DOCX"} << false << QStringList{"A.txt: /in/A.txt, /in/a.DOCX"};
    QTest::newRow("the same, where it does not")
        << QStringList{"/in/A.txt", "/in/a.DOCX"} << true << QStringList{};
    QTest::newRow("one title from two folders, and a document beside one")
        << QStringList{"/x/a.txt", "/in/c.docx", "/y/a.txt", "/x/a.docx", "/x/c.txt"} << true
        << QStringList{"a.txt: /x/a.txt, /y/a.txt, /x/a.docx", "c.txt: /in/c.docx, /x/c.txt"};
}

void TestArticleSource::clashes() {
    QFETCH(QStringList, sources);
    QFETCH(bool, caseSensitive);
    QFETCH(QStringList, clashing);
    QStringList found;
    for (const ResultNameClash &clash :
         resultNameClashes(sources, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive))
        found << clash.resultName + QStringLiteral(": ") + clash.sources.join(QStringLiteral(", "));
    QCOMPARE(found, clashing);
}

QTEST_GUILESS_MAIN(TestArticleSource)
#include "tst_article_source.moc"
