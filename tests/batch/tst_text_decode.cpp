// Reading text files of unknown encoding: every fixture decodes to its expected
// text or is refused, and every name the detector gives for Chinese, Japanese,
// Korean and Western text reaches an ICU converter that decodes it.
#include "function/text_decode.h"

#include <QDir>
#include <QtTest>
#include <optional>

using OptionalText = std::optional<QString>;
Q_DECLARE_METATYPE(OptionalText)

namespace {
QByteArray readFixture(const QString &name) {
    QFile f(QStringLiteral(MOXU_FIXTURES "/encodings/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestTextDecode : public QObject {
    Q_OBJECT
private slots:
    void fixtures_data();
    void fixtures();
    void detectorNamesOfWrittenLanguages_data();
    void detectorNamesOfWrittenLanguages();
    void everyMappedConverterOpensAndTheRestAreRefused();
    void strictRefusesWhatLenientDrops();
};

void TestTextDecode::fixtures_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("encoding"); // the detector's name; empty: refused
    QTest::addColumn<bool>("lossy");
    QTest::newRow("UTF-8") << "utf8"
                           << "UTF-8" << false;
    QTest::newRow("UTF-8 with a byte-order mark loses the mark") << "utf8_bom"
                                                                 << "UTF-8" << false;
    QTest::newRow("GBK text is read as GB18030") << "gb18030"
                                                 << "GB18030" << false;
    QTest::newRow("Big5") << "big5"
                          << "BIG5" << false;
    QTest::newRow("UTF-16LE with its mark") << "utf16le_bom"
                                            << "UTF-16" << false;
    QTest::newRow("UTF-16BE with its mark") << "utf16be_bom"
                                            << "UTF-16" << false;
    QTest::newRow("Shift_JIS") << "shift_jis"
                               << "SHIFT_JIS" << false;
    QTest::newRow("EUC-KR is named UHC") << "euc_kr"
                                         << "UHC" << false;
    QTest::newRow("Windows-1252") << "windows1252"
                                  << "WINDOWS-1252" << false;
    QTest::newRow("GBK with stray bytes: they are dropped") << "gbk_broken"
                                                            << "GB18030" << true;
    QTest::newRow("5000 code points, one outside the BMP") << "exact5000"
                                                           << "UTF-8" << false;
    QTest::newRow("5001 code points") << "over5001"
                                      << "UTF-8" << false;
    QTest::newRow("an empty file is refused") << "empty"
                                              << "" << false;
    QTest::newRow("a binary file is refused") << "binary"
                                              << "" << false;
}

void TestTextDecode::fixtures() {
    QFETCH(QString, file);
    QFETCH(QString, encoding);
    QFETCH(bool, lossy);
    QVERIFY(QFile::exists(QStringLiteral(MOXU_FIXTURES "/encodings/") + file + QStringLiteral(".txt")));
    const QByteArray bytes = readFixture(file + QStringLiteral(".txt"));
    if (encoding.isEmpty()) {
        try {
            decodeText(bytes);
            QFAIL("decoded");
        } catch (const TextDecodeError &e) {
            QCOMPARE(e.reason(), TextDecodeError::Reason::NoEncoding);
        }
        return;
    }
    const QString expected = QString::fromUtf8(readFixture(file + QStringLiteral(".expected")));
    QVERIFY(!expected.isEmpty());
    const DecodedText decoded = decodeText(bytes);
    QCOMPARE(decoded.encoding, encoding);
    QCOMPARE(decoded.lossy, lossy);
    QCOMPARE(decoded.text, expected);
}

void TestTextDecode::detectorNamesOfWrittenLanguages_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << "ASCII" << QByteArray("plain text") << "plain text";
    QTest::newRow("UTF-8") << "UTF-8" << QByteArray("\xE4\xB8\xAD\xE6\x96\x87\x20\x74\x65\x78\x74")
                           << "中文 text";
    QTest::newRow("UTF-16 reads its mark")
        << "UTF-16" << QByteArray("\xFF\xFE\x2D\x4E\x87\x65\x20\x00\x74\x00", 10) << "中文 t";
    QTest::newRow("UTF-32 reads its mark")
        << "UTF-32" << QByteArray("\xFF\xFE\x00\x00\x2D\x4E\x00\x00\x87\x65\x00\x00", 12) << "中文";
    QTest::newRow("GB18030") << "GB18030" << QByteArray("\xD6\xD0\xCE\xC4\xBC\xF2\xCC\xE5") << "中文简体";
    QTest::newRow("HZ-GB-2312") << "HZ-GB-2312" << QByteArray("~{VPND<rLe~}") << "中文简体";
    QTest::newRow("ISO-2022-CN") << "ISO-2022-CN" << QByteArray("\x1B$)A\x0EVPND<rLe\x0F") << "中文简体";
    QTest::newRow("BIG5") << "BIG5" << QByteArray("\xA4\xA4\xA4\xE5\xC1\x63\xC5\xE9") << "中文繁體";
    QTest::newRow("EUC-TW") << "EUC-TW" << QByteArray("\xC4\xE3\xC5\xC6\xF4\xED\xFC\xD5") << "中文繁體";
    QTest::newRow("EUC-JP") << "EUC-JP" << QByteArray("\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xA5\xC6")
                            << "日本語のテ";
    QTest::newRow("SHIFT_JIS") << "SHIFT_JIS" << QByteArray("\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x83\x65")
                               << "日本語のテ";
    QTest::newRow("ISO-2022-JP") << "ISO-2022-JP" << QByteArray("\x1B$BF|K\\8l$N%F\x1B(B") << "日本語のテ";
    QTest::newRow("EUC-KR") << "EUC-KR" << QByteArray("\xC7\xD1\xB1\xB9\xBE\xEE\x20\xB9\xAE\xC0\xE5")
                            << "한국어 문장";
    QTest::newRow("UHC, with a syllable EUC-KR lacks")
        << "UHC" << QByteArray("\xC7\xD1\xB1\xB9\xBE\xEE\x20\x8C\x63\xB9\xE6\xB0\xA2\xC7\xCF")
        << "한국어 똠방각하";
    QTest::newRow("ISO-2022-KR") << "ISO-2022-KR" << QByteArray("\x1B$)C\x0EGQ19>n\x0F \x0E\x39.@e\x0F")
                                 << "한국어 문장";
    QTest::newRow("ISO-8859-1") << "ISO-8859-1" << QByteArray("caf\xE9 cr\xE8me") << "café crème";
    QTest::newRow("ISO-8859-15") << "ISO-8859-15" << QByteArray("5 \xA4 caf\xE9") << "5 € café";
    QTest::newRow("WINDOWS-1252") << "WINDOWS-1252" << QByteArray("\x93\x63\x61\x66\xE9\x94\x20\x96\x20\x80")
                                  << "“café” – €";
}

void TestTextDecode::detectorNamesOfWrittenLanguages() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QVERIFY(detectorNames().contains(name));
    const QString converter = icuConverterFor(name);
    QVERIFY2(!converter.isEmpty(), qPrintable(name));
    QString decoded;
    QVERIFY(decodeStrict(bytes, converter, &decoded));
    QCOMPARE(decoded, text);
}

void TestTextDecode::everyMappedConverterOpensAndTheRestAreRefused() {
    const QStringList refused{QStringLiteral("ISO-8859-16"), QStringLiteral("VISCII"),
                              QStringLiteral("X-ISO-10646-UCS-4-3412"),
                              QStringLiteral("X-ISO-10646-UCS-4-2143")};
    for (const QString &name : detectorNames()) {
        const QString converter = icuConverterFor(name);
        QString text = QStringLiteral("unset");
        // Empty input decodes to the empty text exactly when ICU opens the converter.
        QCOMPARE(decodeLenient(QByteArray(), converter, &text), !refused.contains(name));
        QCOMPARE(text.isEmpty(), !refused.contains(name));
    }
    QVERIFY(icuConverterFor(QStringLiteral("NO-SUCH-ENCODING")).isEmpty());
}

void TestTextDecode::strictRefusesWhatLenientDrops() {
    // A lone lead byte at the end and a stray 0xFF: ICU's GBK would let the 0xFF pass.
    const QByteArray bytes("\xD6\xD0\xFF\xCE\xC4\xD6");
    QString text;
    QVERIFY(!decodeStrict(bytes, QStringLiteral("GB18030"), &text));
    QVERIFY(decodeLenient(bytes, QStringLiteral("GB18030"), &text));
    QCOMPARE(text, QStringLiteral("中文"));
    // A UTF-8 mark goes; a U+FEFF inside the text stays.
    QVERIFY(decodeStrict("\xEF\xBB\xBF\xEF\xBB\xBF"
                         "a",
                         QStringLiteral("UTF-8"), &text));
    QCOMPARE(text, QString(QChar(0xFEFF)) + QLatin1Char('a'));
}

QTEST_APPLESS_MAIN(TestTextDecode)
#include "tst_text_decode.moc"
