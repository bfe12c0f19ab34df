// The document that marks a piece in the detection input, byte for byte.
#include "function/detection_view.h"

#include <QtTest>

namespace {
const QString kHead = QStringLiteral(
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
    "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
    "p, li { white-space: pre-wrap; }\n"
    "</style></head><body style=\" font-family:'SimSun'; font-size:14px; font-weight:400; "
    "font-style:normal;\">\n"
    "<p style=\" margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; "
    "text-indent:0px;\">");
const QString kMarkOpen = QStringLiteral("<span style=\" font-size:11pt; color:#aa0000;\">");
const QString kTail = QStringLiteral("</p></body></html>");
} // namespace

class TestMarking : public QObject {
    Q_OBJECT
private slots:
    void document_data();
    void document();
};

void TestMarking::document_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<QString>("body");
    QTest::newRow("a piece in the middle") << "前文，中间，后文"
                                           << "中间"
                                           << "前文，" + kMarkOpen + "中间</span>，后文";
    QTest::newRow("markup in all three runs is written as text")
        << "a<b>&c，<i>&，x>y"
        << "<i>&"
        << "a&lt;b&gt;&amp;c，" + kMarkOpen + "&lt;i&gt;&amp;</span>，x&gt;y";
    QTest::newRow("quotes stay as they are") << "\"引\"'号'"
                                             << "'号'"
                                             << "\"引\"" + kMarkOpen + "'号'</span>";
    QTest::newRow("an empty piece marks nothing at the start") << "全文"
                                                               << "" << kMarkOpen + "</span>全文";
    QTest::newRow("line feeds become line breaks") << "一\n二\n三"
                                                   << "二\n三"
                                                   << "一<br />" + kMarkOpen + "二<br />三</span>";
}

void TestMarking::document() {
    QFETCH(QString, text);
    QFETCH(QString, piece);
    QFETCH(QString, body);
    QCOMPARE(markedPieceHtml(text, text.indexOf(piece), piece), kHead + body + kTail);
}

QTEST_GUILESS_MAIN(TestMarking)
#include "tst_marking.moc"
