#include "function/utf8.h"

#include <QtTest>
#include <random>

namespace {

// What the conversion must equal: Qt's own decoder, with every leading BOM kept as U+FEFF
// (Qt drops one at the start).
QString expected(const QByteArray &bytes) {
    int boms = 0;
    while (bytes.mid(boms * 3, 3) == QByteArray("\xEF\xBB\xBF"))
        ++boms;
    const QByteArray rest = bytes.mid(boms * 3);
    return QString(boms, QChar(0xFEFF)) + QString::fromUtf8(rest.constData(), rest.size());
}

// Well-formed bytes, and only they, come back unchanged from decoding and encoding again.
bool wellFormed(const QByteArray &bytes) {
    return qstringToUtf8(expected(bytes)) == bytes.toStdString();
}

} // namespace

class TestUtf8 : public QObject {
    Q_OBJECT
private slots:
    void decodesLikeQt_data();
    void decodesLikeQt();
    void randomBytesDecodeLikeQt();
    void roundTripsText();
};

void TestUtf8::decodesLikeQt_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QList<QPair<const char *, QByteArray>> rows = {
        {"empty", QByteArray()},
        {"ASCII", "plain text\n"},
        {"Chinese with fullwidth punctuation", "今天，天气很好。"},
        {"two-byte letters", "\xC3\xA9\xC2\xA0"},
        {"an emoji", "a\xF0\x9F\x98\x80"
                     "b"},
        {"leading BOMs are kept", "\xEF\xBB\xBF\xEF\xBB\xBFx"},
        {"a BOM inside is kept", "x\xEF\xBB\xBFy"},
        {"truncated three-byte sequence at the end", "好\xE5\xA5"},
        {"truncated four-byte sequence at the end", "\xF0\x9F\x98"},
        {"lone continuation byte", "a\x80"
                                   "b好"},
        {"overlong slash", "\xC0\xAF\xE0\x80\xAF"},
        {"overlong three-byte form", "\xE0\x9F\xBF好"},
        {"smallest three-byte form", "\xE0\xA0\x80"},
        {"surrogate half", "\xED\xA0\x80好"},
        {"last code point before the surrogates", "\xED\x9F\xBF"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
        {"largest code point", "\xF4\x8F\xBF\xBF"},
        {"noncharacters U+FFFE, U+FFFF, U+FDD0", "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90"},
        {"plane noncharacter U+1FFFF", "\xF0\x9F\xBF\xBF"},
        {"invalid lead bytes", "\xF5\x80\x80\x80\xFF\xFE"},
        {"a broken sequence early, then ordinary text", "\xE5"
                                                        "今天很好，\xF0\x9F\x98\x80"},
        {"NUL inside", QByteArray("a\0b", 3)},
    };
    for (const auto &row : rows)
        QTest::newRow(row.first) << row.second;
}

void TestUtf8::decodesLikeQt() {
    QFETCH(QByteArray, bytes);
    QCOMPARE(utf8ToQString(bytes), expected(bytes));
    QCOMPARE(utf8ToQString(bytes.toStdString()), expected(bytes));
    QCOMPARE(isWellFormedUtf8(bytes.constData(), bytes.size()), wellFormed(bytes));
}

// Strings built from whole characters of every length (among them the leads E0 and ED,
// whose second byte is restricted, well-formed or not) and single bytes of lead, continuation and boundary
// values, so broken and borderline sequences meet every fast path at every alignment.
void TestUtf8::randomBytesDecodeLikeQt() {
    const QList<QByteArray> pieces = {"a", "\n", QByteArray(1, '\0'), "好", "，", "。", "\xC3\xA9", "😀",
                                      "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEF\xBB\xBF", "\xF4\x8F\xBF\xBF",
                                      // shaped like three-byte characters, but not well-formed
                                      "\xED\xA0\x80", "\xE0\x80\xAF"};
    const unsigned char bytes[] = {0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF,
                                   0xE0, 0xE1, 0xE5, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    std::mt19937 random(20261224);
    std::uniform_int_distribution<int> length(0, 40), kind(0, 3);
    for (int round = 0; round < 50000; ++round) {
        QByteArray text;
        for (int k = length(random); k > 0; --k) {
            if (kind(random) == 0)
                text += char(bytes[random() % sizeof bytes]);
            else
                text += pieces[int(random() % unsigned(pieces.size()))];
        }
        if (utf8ToQString(text) != expected(text))
            QFAIL(qPrintable("differs from Qt for " + text.toHex(' ')));
        if (isWellFormedUtf8(text.constData(), text.size()) != wellFormed(text))
            QFAIL(qPrintable("wrong verdict on well-formedness for " + text.toHex(' ')));
    }
}

void TestUtf8::roundTripsText() {
    const QString text = QString(QChar(0xFEFF)) + QStringLiteral("墨序，写作😀 é\u3000。");
    QCOMPARE(utf8ToQString(qstringToUtf8(text)), text);
    QCOMPARE(codePointCount(text), 11);
}

QTEST_APPLESS_MAIN(TestUtf8)
#include "tst_utf8.moc"
