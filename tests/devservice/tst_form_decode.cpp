// The stand-in's strict form decoder: what it accepts, what it refuses, and that it reads back
// exactly what the client's encoder writes.
#include "devservice/form_decode.h"
#include "function/form_body.h"
#include "function/utf8.h"

#include <QtTest>
#include <random>

namespace {

using Fields = QList<QPair<QString, QString>>;

QString shown(const FormList &fields) {
    QStringList parts;
    for (const auto &[name, value] : fields)
        parts << utf8ToQString(name) + "=" + utf8ToQString(value);
    return parts.join(" | ");
}

} // namespace

class TestFormDecode : public QObject {
    Q_OBJECT
private slots:
    void decodes_data();
    void decodes();
    void refuses_data();
    void refuses();
    void readsWhatTheClientWrites();
};

void TestFormDecode::decodes_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("fields");
    QTest::newRow("empty body") << QByteArray() << "";
    QTest::newRow("plus is a space, escaped plus is a plus") << QByteArray("q=a+b%2Bc") << "q=a b+c";
    QTest::newRow("empty name's value and empty value") << QByteArray("a=&b=1") << "a= | b=1";
    QTest::newRow("Chinese, upper-case hex") << QByteArray("t=%E5%A5%BD%E5%AD%97") << "t=好字";
    QTest::newRow("Chinese, lower-case hex") << QByteArray("t=%e5%a5%bd") << "t=好";
    QTest::newRow("mixed-case hex") << QByteArray("t=%E5%a5%Bd") << "t=好";
    QTest::newRow("a character cut by the field's end is whole in the next escape")
        << QByteArray("t=x%E5%A5%BD") << "t=x好";
    QTest::newRow("escaped ASCII among Chinese") << QByteArray("t=%E5%A5%BD%26%3D%E5%A5%BD") << "t=好&=好";
    QTest::newRow("an emoji") << QByteArray("e=%F0%9F%98%80") << "e=😀";
    QTest::newRow("a leading BOM is kept") << QByteArray("b=%EF%BB%BFx") << "b=\uFEFFx";
    QTest::newRow("escaped names") << QByteArray("%61%62=1") << "ab=1";
}

void TestFormDecode::decodes() {
    QFETCH(QByteArray, body);
    QFETCH(QString, fields);
    QCOMPARE(shown(decodeFormBody(body.toStdString())), fields);
}

void TestFormDecode::refuses_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("a field without '='") << QByteArray("a=1&b");
    QTest::newRow("a field without a name") << QByteArray("=1");
    QTest::newRow("a repeated field") << QByteArray("a=1&a=2");
    QTest::newRow("a trailing '&' is an empty field") << QByteArray("a=1&");
    QTest::newRow("a non-hex digit in the first of three escapes") << QByteArray("t=%G5%A5%BD");
    QTest::newRow("a non-hex digit in the last of three escapes") << QByteArray("t=%E5%A5%BG");
    QTest::newRow("a '%' in place of a digit") << QByteArray("t=%E5%A%%BD");
    QTest::newRow("an escape cut short at the end") << QByteArray("t=%E5%A5%B");
    QTest::newRow("a lone '%' at the end") << QByteArray("t=%");
    QTest::newRow("a cut-off character") << QByteArray("t=%E5%A5");
    QTest::newRow("a stray continuation byte") << QByteArray("t=%80");
    QTest::newRow("an overlong slash") << QByteArray("t=%C0%AF");
    QTest::newRow("an encoded surrogate") << QByteArray("t=%ED%A0%80");
    QTest::newRow("above U+10FFFF") << QByteArray("t=%F4%90%80%80");
    QTest::newRow("raw bytes that are not UTF-8") << QByteArray("t=\xFF\xFE");
}

void TestFormDecode::refuses() {
    QFETCH(QByteArray, body);
    QVERIFY_EXCEPTION_THROWN(decodeFormBody(body.toStdString()), FormError);
}

// Random fields of Chinese, emoji, ASCII punctuation and spaces: the stand-in reads back, as
// UTF-8, exactly the fields the client's encoder wrote, in order.
void TestFormDecode::readsWhatTheClientWrites() {
    const QStringList pieces = {"好", "，", "。", "😀",  " ", "+",      "&", "=",
                                "%",  "a",  "Z",  "\n", "é", "\uFEFF", "~"};
    std::mt19937 random(20261224);
    for (int round = 0; round < 2000; ++round) {
        Fields fields;
        const int count = 1 + int(random() % 4);
        for (int k = 0; k < count; ++k) {
            QString value;
            for (int n = int(random() % 30); n > 0; --n)
                value += pieces[int(random() % unsigned(pieces.size()))];
            fields.append({QStringLiteral("f%1").arg(k), value});
        }
        const QByteArray body = encodeForm(fields);
        const FormList decoded = decodeFormBody(body.toStdString());
        QCOMPARE(int(decoded.size()), fields.size());
        for (int k = 0; k < fields.size(); ++k) {
            QCOMPARE(QString::fromStdString(decoded[size_t(k)].first), fields[k].first);
            if (decoded[size_t(k)].second != qstringToUtf8(fields[k].second))
                QFAIL(qPrintable("value changed on the way: " + body));
        }
    }
}

QTEST_APPLESS_MAIN(TestFormDecode)
#include "tst_form_decode.moc"
