#include "function/form_body.h"

#include <QtTest>

using Fields = QList<QPair<QString, QString>>;
Q_DECLARE_METATYPE(Fields)

class TestFormBody : public QObject {
    Q_OBJECT
private slots:
    void encodes_data();
    void encodes();
};

void TestFormBody::encodes_data() {
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("no fields give an empty body") << Fields{} << QByteArray();
    QTest::newRow("fields keep their order") << Fields{{"b", "1"}, {"a", "2"}} << QByteArray("b=1&a=2");
    QTest::newRow("space is a plus, plus is escaped")
        << Fields{{"q", "a b+c"}} << QByteArray("q=a+b%2Bc");
    QTest::newRow("reserved characters are escaped in upper-case hex")
        << Fields{{"k&=", "%&=/?#'"}} << QByteArray("k%26%3D=%25%26%3D%2F%3F%23%27");
    QTest::newRow("unreserved punctuation stays") << Fields{{"x", "-._~"}} << QByteArray("x=-._~");
    QTest::newRow("empty names and values are kept")
        << Fields{{"", ""}, {"a", ""}} << QByteArray("=&a=");
    QTest::newRow("newlines are escaped as they come")
        << Fields{{"t", "a\r\nb"}} << QByteArray("t=a%0D%0Ab");
    QTest::newRow("Chinese is UTF-8")
        << Fields{{"type_msg", QStringLiteral("PC客户端单篇模式")}}
        << QByteArray("type_msg=PC%E5%AE%A2%E6%88%B7%E7%AB%AF%E5%8D%95%E7%AF%87%E6%A8%A1%E5%BC%8F");
    QTest::newRow("an emoji is four bytes") << Fields{{"e", QStringLiteral("😀")}}
                                            << QByteArray("e=%F0%9F%98%80");
    QTest::newRow("a leading byte-order mark is kept")
        << Fields{{"b", QString(QChar(0xFEFF)) + "x"}} << QByteArray("b=%EF%BB%BFx");
}

void TestFormBody::encodes() {
    QFETCH(Fields, fields);
    QFETCH(QByteArray, body);
    QCOMPARE(encodeForm(fields), body);
}

QTEST_GUILESS_MAIN(TestFormBody)
#include "tst_form_body.moc"
