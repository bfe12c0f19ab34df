// Reading the main text of Word documents: what is read, what is left out, and every
// kind of file that is refused, from documents that Python's zipfile writes here.
#include "function/docx_text.h"
#include "support/docx_fixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(DocxReadError::Reason)

namespace {
const char kHead[] = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                     R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
                     R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006"><w:body>)";
const char kTail[] = "</w:body></w:document>";

QByteArray body(const char *inner) {
    return QByteArray(kHead) + inner + kTail;
}
} // namespace

class TestDocxText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void documents_data();
    void documents();
    void refusals_data();
    void refusals();
    void markupRules_data();
    void markupRules();
    void brokenMarkupIsRefused_data();
    void brokenMarkupIsRefused();

private:
    QByteArray fixture(const QString &name);
    QTemporaryDir dir;
};

void TestDocxText::initTestCase() {
    QVERIFY(dir.isValid());
    QVERIFY2(docx_fixtures::write(dir.path()), "python3 could not write the fixtures");
}

QByteArray TestDocxText::fixture(const QString &name) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

void TestDocxText::documents_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("text");
    QTest::newRow("paragraphs, tabs and breaks; no header, footer, comment or footnote")
        << "plain.docx" << QStringLiteral("第一段文字\n甲\t乙\n换行前\n换行后\n\n有注释&结尾");
    QTest::newRow("every paragraph of every cell on its own line, in reading order")
        << "table.docx" << QStringLiteral("表前\n甲\n乙\n乙二\n丙\n丁\n表后");
    QTest::newRow("insertions kept, deletions, moved-away text and field codes left out")
        << "revisions.docx" << QStringLiteral("保留插入结束\n前半后半\n此处移来\n7");
    QTest::newRow("an empty document is the empty text") << "empty.docx" << QString();
    QTest::newRow("characters outside the BMP, also as references")
        << "astral.docx" << QString::fromUcs4(U"\U00020000\U0001F600\U0001F601");
    QTest::newRow("entries stored without compression") << "stored.docx" << QStringLiteral("未压缩");
}

void TestDocxText::documents() {
    QFETCH(QString, file);
    QFETCH(QString, text);
    QCOMPARE(readDocxText(fixture(file)), text);
}

void TestDocxText::refusals_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<DocxReadError::Reason>("reason");
    QTest::newRow("a text file with a .docx name") << "not_zip.docx" << DocxReadError::Reason::NotZip;
    QTest::newRow("a package cut in half") << "truncated.docx" << DocxReadError::Reason::NotZip;
    QTest::newRow("a ZIP that is not a Word document")
        << "no_document.docx" << DocxReadError::Reason::NoDocument;
    QTest::newRow("Word's encrypted package (a compound file)")
        << "compound_file.docx" << DocxReadError::Reason::Encrypted;
    QTest::newRow("an encrypted entry") << "encrypted_entry.docx" << DocxReadError::Reason::Encrypted;
    QTest::newRow("27 KB that unpack to 17 MB") << "bomb.docx" << DocxReadError::Reason::TooLarge;
    QTest::newRow("the same, its headers claiming 1 KB")
        << "lying_bomb.docx" << DocxReadError::Reason::TooLarge;
}

void TestDocxText::refusals() {
    QFETCH(QString, file);
    QFETCH(DocxReadError::Reason, reason);
    try {
        const QString text = readDocxText(fixture(file));
        QFAIL(qPrintable(QStringLiteral("read %1 code units").arg(text.size())));
    } catch (const DocxReadError &e) {
        QCOMPARE(e.reason(), reason);
    }
}

void TestDocxText::markupRules_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("text");
    QTest::newRow("a text box is read once, before the paragraph that holds it")
        << body("<w:p><w:r><w:t>A</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">"
                "<w:drawing><w:txbxContent><w:p><w:r><w:t>B</w:t></w:r></w:p></w:txbxContent></w:drawing>"
                "</mc:Choice><mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>B</w:t></w:r></w:p>"
                "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r>"
                "<w:r><w:t>C</w:t></w:r></w:p>")
        << QStringLiteral("B\nAC");
    QTest::newRow("tab stops and earlier formatting give no text")
        << body("<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs><w:pPrChange><w:pPr/>"
                "</w:pPrChange></w:pPr><w:r><w:rPr><w:rPrChange><w:rPr><w:b/></w:rPr></w:rPrChange></w:rPr>"
                "<w:t>x</w:t></w:r></w:p>")
        << QStringLiteral("x");
    QTest::newRow("CDATA, carriage-return and non-breaking hyphen")
        << body("<w:p><w:r><w:t><![CDATA[a<b]]></w:t><w:cr/><w:noBreakHyphen/></w:r></w:p>")
        << QStringLiteral("a<b\n-");
    QTest::newRow("text outside a run's text element is not text")
        << body("<w:p><w:r><w:rPr><w:rFonts w:ascii=\"x\"/></w:rPr>  <w:t>t</w:t>  </w:r>  </w:p>")
        << QStringLiteral("t");
    QTest::newRow("the strict schema's namespace")
        << QByteArray("<w:document xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\"><w:body>"
                      "<w:p><w:r><w:t>严格</w:t></w:r></w:p></w:body></w:document>")
        << QStringLiteral("严格");
    QTest::newRow("a deleted last paragraph mark keeps its text")
        << body("<w:p><w:pPr><w:rPr><w:del w:id=\"1\"/></w:rPr></w:pPr><w:r><w:t>末</w:t></w:r></w:p>")
        << QStringLiteral("末");
}

void TestDocxText::markupRules() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, text);
    QCOMPARE(docxBodyText(xml), text);
}

void TestDocxText::brokenMarkupIsRefused_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("cut off") << QByteArray(kHead) + "<w:p><w:r><w:t>半";
    QTest::newRow("entities declared in a DTD") << QByteArray(
        "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;\">]>"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:body><w:p><w:r><w:t>&b;</w:t></w:r></w:p></w:body></w:document>");
    QTest::newRow("an undeclared prefix") << QByteArray("<w:document><w:body/></w:document>");
}

void TestDocxText::brokenMarkupIsRefused() {
    QFETCH(QByteArray, xml);
    try {
        docxBodyText(xml);
        QFAIL("read");
    } catch (const DocxReadError &e) {
        QCOMPARE(e.reason(), DocxReadError::Reason::Damaged);
    }
}

QTEST_GUILESS_MAIN(TestDocxText)
#include "tst_docx_text.moc"
