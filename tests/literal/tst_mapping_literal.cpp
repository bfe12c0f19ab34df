#include "function/form_body.h"
#include "function/mapping_literal.h"
#include "function/utf8.h"

#include <QtTest>

#include <random>

using Json = nlohmann::ordered_json;

namespace {

QString cp(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

// QString::fromUcs4 drops a leading U+FEFF like fromUtf8 does.
QString withBom(const QString &rest) {
    return QString(QChar(0xFEFF)) + rest;
}

Json textMap(const QString &text) {
    Json map = Json::object();
    map["t"] = qstringToUtf8(text);
    return map;
}

// Maps as JSON text keep the test tables readable; ordered_json keeps order.
Json json(const char *text) {
    return Json::parse(text);
}

QString nested(int depth) {
    QString literal;
    for (int k = 1; k < depth; ++k)
        literal += "{'a': ";
    literal += "{}";
    literal += QString(depth - 1, QChar('}'));
    return literal;
}

} // namespace

Q_DECLARE_METATYPE(Json)

class TestMappingLiteral : public QObject {
    Q_OBJECT
private slots:
    void writesTexts_data();
    void writesTexts();
    void writesMaps_data();
    void writesMaps();
    void writerRefusesOtherValues_data();
    void writerRefusesOtherValues();
    void writesVeryDeepMapsWithoutRecursion();
    void requestMapAsFormField();

    void roundTrips_data();
    void roundTrips();
    void roundTripsRandomTexts();
    void leadingBomSurvivesTheFileForm();

    void reads_data();
    void reads();
    void duplicateKeysKeepFirstPosition();
    void refuses_data();
    void refuses();
    void utf8ReaderTakesBrokenBytesAsDecoded_data();
    void utf8ReaderTakesBrokenBytesAsDecoded();
};

void TestMappingLiteral::writesTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("plain letters") << "abc"
                                   << "'abc'";
    QTest::newRow("empty text") << ""
                                << "''";
    QTest::newRow("a single quote alone picks double quotes") << "it's"
                                                              << "\"it's\"";
    QTest::newRow("double quotes alone stay plain") << "say \"hi\""
                                                    << "'say \"hi\"'";
    QTest::newRow("both quotes: single chosen and escaped") << "both ' and \""
                                                            << "'both \\' and \"'";
    QTest::newRow("backslash doubled") << "a\\b"
                                       << "'a\\\\b'";
    QTest::newRow("Chinese kept, line feed escaped")
        << QStringLiteral("第一行\n第二行") << QStringLiteral("'第一行\\n第二行'");
    QTest::newRow("tab and carriage return") << "a\tb\rc"
                                             << "'a\\tb\\rc'";
    QTest::newRow("NUL") << QString(QChar(0)) << "'\\x00'";
    QTest::newRow("unit separator") << cp(0x1F) << "'\\x1f'";
    QTest::newRow("DEL") << cp(0x7F) << "'\\x7f'";
    QTest::newRow("next line U+0085") << cp(0x85) << "'\\x85'";
    QTest::newRow("no-break space") << cp(0xA0) << "'\\xa0'";
    QTest::newRow("soft hyphen is a format character") << cp(0xAD) << "'\\xad'";
    QTest::newRow("ideographic space") << cp(0x3000) << "'\\u3000'";
    QTest::newRow("zero-width space") << cp(0x200B) << "'\\u200b'";
    QTest::newRow("byte-order mark") << withBom("") << "'\\ufeff'";
    QTest::newRow("byte-order mark inside") << "a" + withBom("b") << "'a\\ufeffb'";
    QTest::newRow("line separator") << cp(0x2028) << "'\\u2028'";
    QTest::newRow("paragraph separator") << cp(0x2029) << "'\\u2029'";
    QTest::newRow("private use") << cp(0xE000) << "'\\ue000'";
    QTest::newRow("unassigned in the BMP") << cp(0x0378) << "'\\u0378'";
    QTest::newRow("language tag beyond the BMP") << cp(0xE0001) << "'\\U000e0001'";
    QTest::newRow("last code point, unassigned") << cp(0x10FFFF) << "'\\U0010ffff'";
    QTest::newRow("ASCII space is printable") << " a "
                                              << "' a '";
    QTest::newRow("full-width punctuation, emoji, accents as they are")
        << QStringLiteral("，。！“”😀é") << QStringLiteral("'，。！“”😀é'");
    QTest::newRow("ideograph beyond the BMP") << cp(0x20000) << "'" + cp(0x20000) + "'";
    QTest::newRow("every printable ASCII character") << " !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~"
                                                     << "' !\"#$%&\\'()*+,-./09:;<=>?@AZ[\\\\]^_`az{|}~'";
}

void TestMappingLiteral::writesTexts() {
    QFETCH(QString, text);
    QFETCH(QString, written);
    QCOMPARE(writeMappingLiteral(textMap(text)), "{'t': " + written + "}");
    Json asKey = Json::object();
    asKey[qstringToUtf8(text)] = "v";
    QCOMPARE(writeMappingLiteral(asKey), "{" + written + ": 'v'}");
}

void TestMappingLiteral::writesMaps_data() {
    QTest::addColumn<Json>("map");
    QTest::addColumn<QString>("written");
    QTest::newRow("empty map") << Json::object() << "{}";
    QTest::newRow("a map holding an empty map") << json(R"({"usr": {}})") << "{'usr': {}}";
    QTest::newRow("remembered login")
        << json(R"({"usr": {"username": "bob"}})") << "{'usr': {'username': 'bob'}}";
    QTest::newRow("insertion order, not sorted") << json(R"({"z": "1", "a": "2", "m": {"y": "", "b": ""}})")
                                                 << "{'z': '1', 'a': '2', 'm': {'y': '', 'b': ''}}";
    QTest::newRow("invalid UTF-8 becomes U+FFFD")
        << Json::object({{std::string("a\xff"), std::string("\xe4\xb8")}})
        << QStringLiteral("{'a\uFFFD': '\uFFFD\uFFFD'}");
    // How qstringToWtf8 keeps a lone surrogate that UTF-8 has no form for.
    QTest::newRow("a surrogate encoded on its own is escaped")
        << Json::object({{std::string("\xed\xb0\x80"), std::string("a\xed\xa0\x80\xed\xbf\xbf")}})
        << QStringLiteral("{'\\udc00': 'a\\ud800\\udfff'}");
}

void TestMappingLiteral::writesMaps() {
    QFETCH(Json, map);
    QFETCH(QString, written);
    QCOMPARE(writeMappingLiteral(map), written);
}

void TestMappingLiteral::writerRefusesOtherValues_data() {
    QTest::addColumn<Json>("map");
    QTest::newRow("null instead of a map") << Json();
    QTest::newRow("a text instead of a map") << Json("x");
    QTest::newRow("a list instead of a map") << json(R"(["a"])");
    QTest::newRow("a number value") << json(R"({"a": 1})");
    QTest::newRow("a boolean value") << json(R"({"a": true})");
    QTest::newRow("a null value deep inside") << json(R"({"a": {"b": {"c": null}}})");
    QTest::newRow("a list value after good entries") << json(R"({"a": "x", "b": ["x"]})");
}

void TestMappingLiteral::writerRefusesOtherValues() {
    QFETCH(Json, map);
    QVERIFY_EXCEPTION_THROWN(writeMappingLiteral(map), std::invalid_argument);
}

void TestMappingLiteral::writesVeryDeepMapsWithoutRecursion() {
    const int depth = 100000;
    Json map = Json::object();
    for (int k = 1; k < depth; ++k) {
        Json outer = Json::object();
        outer["a"] = std::move(map);
        map = std::move(outer);
    }
    QCOMPARE(writeMappingLiteral(map), nested(depth));
}

void TestMappingLiteral::requestMapAsFormField() {
    Json request = Json::object();
    request["title"] = "";
    request["aitd"] = "Ai1";
    request["content"] = "abc";
    const QString literal = writeMappingLiteral(request);
    QCOMPARE(literal, "{'title': '', 'aitd': 'Ai1', 'content': 'abc'}");
    QCOMPARE(encodeForm({{"dict_data", literal}}),
             QByteArray("dict_data=%7B%27title%27%3A+%27%27%2C+%27aitd%27%3A+%27Ai1%27%2C+%27content%27%3A+%"
                        "27abc%27%7D"));
}

void TestMappingLiteral::roundTrips_data() {
    QTest::addColumn<Json>("map");
    QTest::newRow("empty map") << Json::object();
    QTest::newRow("nested maps, empty ones included")
        << json(R"({"usr": {"username": "bob", "more": {"x": {}, "y": "1"}}, "z": {}})");
    QTest::newRow("key order kept") << json(R"({"title": "", "aitd": "Ai1", "content": "abc", "a": ""})");
    QTest::newRow("quotes and backslashes")
        << json(R"({"'\"": "both ' and \" and \\ and \\'", "\\": "\\\\"})");
    QTest::newRow("emoji and characters outside the BMP")
        << json(R"({"😀": "𠀀 and \ud83d\ude00 and \udb40\udc01 and \udbff\udfff"})");
    QTest::newRow("control and format characters")
        << json(R"({"c": "\u0000\u0001\t\n\r\u000b\u000c\u001f\u007f\u0085\u00a0\u00ad\u200b\u2028\u3000"})");
    Json bom = Json::object();
    bom["k"] = qstringToUtf8(withBom(QStringLiteral("正文")));
    bom[qstringToUtf8(withBom("key"))] = qstringToUtf8(withBom(withBom("")));
    QTest::newRow("U+FEFF at the start of values and keys") << bom;
    QTest::newRow("Chinese article lines")
        << json(R"({"content": "第一行，“引号”。\n第二行：'单引号'！\r\n\t缩进"})");
}

void TestMappingLiteral::roundTrips() {
    QFETCH(Json, map);
    const Json back = readMappingLiteral(writeMappingLiteral(map));
    QCOMPARE(QString::fromStdString(back.dump()), QString::fromStdString(map.dump()));
    QVERIFY(back == map); // ordered_json compares entries in order
}

// Texts drawn from every region of the code space, so the escape choice and
// the reader meet on characters no table lists.
void TestMappingLiteral::roundTripsRandomTexts() {
    std::mt19937 random(20240517);
    const char32_t ranges[][2] = {
        {0, 0x7F},        {0x80, 0x2FF},    {0x2000, 0x206F},   {0x3000, 0x30FF},   {0x4E00, 0x9FFF},
        {0xD7F0, 0xD7FF}, {0xE000, 0xFFFF}, {0x10000, 0x1FFFF}, {0xE0000, 0xE01FF}, {0x10FF00, 0x10FFFF}};
    for (int round = 0; round < 300; ++round) {
        Json map = Json::object();
        const int entries = int(random() % 4);
        for (int e = 0; e < entries; ++e) {
            QString text;
            const int length = int(random() % 12);
            for (int k = 0; k < length; ++k) {
                const auto &range = ranges[random() % std::size(ranges)];
                text += cp(range[0] + random() % (range[1] - range[0] + 1));
            }
            map[qstringToUtf8(QString::number(e) + text)] = qstringToUtf8(text);
        }
        const QString literal = writeMappingLiteral(map);
        const Json back = readMappingLiteral(literal);
        if (back != map)
            QFAIL(qPrintable("round trip changed " + literal));
    }
}

// userinfo.ini holds the literal as UTF-8: a user name that begins with
// U+FEFF must come back through the file form, where Qt would drop it.
void TestMappingLiteral::leadingBomSurvivesTheFileForm() {
    Json map = Json::object();
    map["usr"]["username"] = qstringToUtf8(withBom("bob"));
    const std::string file = qstringToUtf8(writeMappingLiteral(map));
    QCOMPARE(QByteArray::fromStdString(file), QByteArray("{'usr': {'username': '\\ufeffbob'}}"));
    QCOMPARE(readMappingLiteral(utf8ToQString(file)), map);

    // A literal that holds the mark as a raw character keeps it too.
    const QString raw = "{'u': '" + withBom("x'}");
    QCOMPARE(readMappingLiteral(utf8ToQString(qstringToUtf8(raw)))["u"], Json(qstringToUtf8(withBom("x"))));
}

void TestMappingLiteral::reads_data() {
    QTest::addColumn<QString>("literal");
    QTest::addColumn<Json>("map");
    QTest::newRow("double quotes, extra spaces and trailing commas")
        << R"({ "usr" : { "username" : 'bob' , } , })" << json(R"({"usr": {"username": "bob"}})");
    QTest::newRow("empty map with whitespace of every kind around")
        << " \t\r\n\f{ \n }\n\f\t " << Json::object();
    QTest::newRow("a quote of the other kind inside")
        << R"({'a': "it's", "b": 'say "hi"'})" << json(R"({"a": "it's", "b": "say \"hi\""})");
    QTest::newRow("simple escapes") << R"({'e': '\\ \' \" \n \r \t \a \b \f \v'})"
                                    << json(R"({"e": "\\ ' \" \n \r \t \u0007 \b \f \u000b"})");
    QTest::newRow("octal escapes take up to three digits")
        << R"({'o': '\101\0\7\1011\777'})" << json(R"({"o": "A\u0000\u0007A1ǿ"})");
    QTest::newRow("hex escapes of either case")
        << R"({'h': '\x41\xE9\u4e2D\U0001F600\U0010FFFF'})" << json(R"({"h": "Aé中😀\udbff\udfff"})");
    QTest::newRow("backslash and line break vanish")
        << "{'b': 'a\\\nb\\\r\nc\\\rd'}" << json(R"({"b": "abcd"})");
    QTest::newRow("unknown escapes are kept with their backslash")
        << R"({'u': '\q\8\N{DASH}\ '})" << json(R"({"u": "\\q\\8\\N{DASH}\\ "})");
    QTest::newRow("raw control characters and tabs inside a text")
        << QString("{'c': '") + QChar(0) + "\t" + QChar(0x7F) + "'}" << json(R"({"c": "\u0000\t\u007f"})");
    QTest::newRow("characters outside the BMP, raw")
        << QStringLiteral("{'😀': '𠀀'}") << json(R"({"😀": "𠀀"})");
    Json deepest = Json::object();
    for (int k = 1; k < kMappingLiteralMaxDepth; ++k)
        deepest = Json::object({{"a", std::move(deepest)}});
    QTest::newRow("the deepest nesting allowed") << nested(kMappingLiteralMaxDepth) << deepest;
}

void TestMappingLiteral::reads() {
    QFETCH(QString, literal);
    QFETCH(Json, map);
    const Json read = readMappingLiteral(literal);
    QCOMPARE(QString::fromStdString(read.dump()), QString::fromStdString(map.dump()));
    // Held as UTF-8, the same literal reads the same without passing through UTF-16.
    const Json fromUtf8 = readMappingLiteralUtf8(qstringToUtf8(literal));
    QCOMPARE(QString::fromStdString(fromUtf8.dump()), QString::fromStdString(map.dump()));
}

void TestMappingLiteral::duplicateKeysKeepFirstPosition() {
    QCOMPARE(readMappingLiteral("{'a': '1', 'b': '2', 'a': {'x': '3'}}"),
             json(R"({"a": {"x": "3"}, "b": "2"})"));

    // Beyond a handful of keys the reader looks them up through an index.
    QString literal = "{";
    Json expected = Json::object();
    for (int k = 0; k < 40; ++k) {
        literal += QString("'k%1': '%1', ").arg(k);
        expected[QString("k%1").arg(k).toStdString()] = QString::number(k).toStdString();
    }
    literal += "'k3': 'again', 'k39': 'last', 'k0': {}}";
    expected["k3"] = "again";
    expected["k39"] = "last";
    expected["k0"] = Json::object();
    QCOMPARE(readMappingLiteral(literal), expected);
}

void TestMappingLiteral::refuses_data() {
    QTest::addColumn<QString>("literal");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty input") << "" << 0 << "expected '{'";
    QTest::newRow("whitespace only") << " \n " << 3 << "expected '{'";
    QTest::newRow("a number value") << "{'a': 1}" << 6 << "expected a quoted text or a map";
    QTest::newRow("a list") << "['a']" << 0 << "expected '{'";
    QTest::newRow("a list value") << "{'a': ['b']}" << 6 << "expected a quoted text or a map";
    QTest::newRow("a bare word value") << "{'a': bob}" << 6 << "expected a quoted text or a map";
    QTest::newRow("None is a word, not a value") << "{'a': None}" << 6 << "expected a quoted text or a map";
    QTest::newRow("a call") << "{'a': f()}" << 6 << "expected a quoted text or a map";
    QTest::newRow("parentheses") << "{'a': ('b')}" << 6 << "expected a quoted text or a map";
    QTest::newRow("a name as key") << "{a: 'b'}" << 1 << "expected a quoted key or '}'";
    QTest::newRow("a number as key") << "{1: 'b'}" << 1 << "expected a quoted key or '}'";
    QTest::newRow("a comment") << "{# note\n}" << 1 << "expected a quoted key or '}'";
    QTest::newRow("closing brace missing, offset at the end") << "{'a': 'x'" << 9 << "unterminated map";
    QTest::newRow("nested map unterminated") << "{'a': {'b': 'c'}" << 16 << "unterminated map";
    QTest::newRow("map ends after a key") << "{'a'  " << 6 << "unterminated map";
    QTest::newRow("map ends after a colon") << "{'a':" << 5 << "unterminated map";
    QTest::newRow("unterminated text, offset at the end") << "{'a': 'x}" << 9 << "unterminated text";
    QTest::newRow("quotes of two kinds do not pair") << "{'a\": 'x'}" << 7 << "expected ':'";
    QTest::newRow("line feed inside a text") << "{'a': 'x\ny'}" << 8 << "line break in text";
    QTest::newRow("carriage return inside a text") << "{'a': 'x\ry'}" << 8 << "line break in text";
    QTest::newRow("backslash at the end") << "{'a': 'x\\" << 9 << "unterminated text";
    QTest::newRow("missing colon") << "{'a' 'b'}" << 5 << "expected ':'";
    QTest::newRow("missing comma") << "{'a': 'b' 'c': 'd'}" << 10 << "expected ',' or '}'";
    QTest::newRow("adjacent texts are not joined") << "{'a': 'b' 'c'}" << 10 << "expected ',' or '}'";
    QTest::newRow("triple quotes") << "{'a': '''x'''}" << 8 << "expected ',' or '}'";
    QTest::newRow("operator between texts") << "{'a': 'b' + 'c'}" << 10 << "expected ',' or '}'";
    QTest::newRow("comma alone") << "{,}" << 1 << "expected a quoted key or '}'";
    QTest::newRow("two commas") << "{'a': 'b',,}" << 10 << "expected a quoted key or '}'";
    QTest::newRow("a letter before the quote: b") << "{'a': b'x'}" << 6 << "expected a quoted text or a map";
    QTest::newRow("a letter before the quote: u") << "{'a': u'x'}" << 6 << "expected a quoted text or a map";
    QTest::newRow("a letter before a key's quote") << "{r'a': 'x'}" << 1 << "expected a quoted key or '}'";
    QTest::newRow("byte-order mark before the map") << withBom("{}") << 0 << "byte-order mark before the map";
    QTest::newRow("byte-order mark after spaces")
        << "  " + withBom("{}") << 2 << "byte-order mark before the map";
    QTest::newRow("trailing junk") << "{} x" << 3 << "unexpected text after the map";
    QTest::newRow("two maps") << "{}{}" << 2 << "unexpected text after the map";
    QTest::newRow("trailing comma after the map") << "{'a': 'b'}," << 10 << "unexpected text after the map";
    QTest::newRow("\\x with one digit") << "{'a': '\\x4'}" << 7 << "truncated \\x escape";
    QTest::newRow("\\x with a non-hex digit") << "{'a': '\\x4g'}" << 7 << "truncated \\x escape";
    QTest::newRow("\\u with two digits") << "{'a': '\\u12'}" << 7 << "truncated \\u escape";
    QTest::newRow("\\U with seven digits at the end") << "{'a': '\\U0001F60" << 7 << "truncated \\U escape";
    QTest::newRow("\\U above 10FFFF") << "{'a': 'x\\U00110000'}" << 8 << "escape above U+10FFFF";
    QTest::newRow("\\U far above") << "{'a': '\\Uffffffff'}" << 7 << "escape above U+10FFFF";
    QTest::newRow("escaped surrogate") << "{'a': '\\ud800'}" << 7 << "surrogate code point";
    QTest::newRow("escaped surrogate pair") << "{'a': '\\ud83d\\ude00'}" << 7 << "surrogate code point";
    QTest::newRow("lone surrogate in the text")
        << "{'a': 'x" + QString(QChar(0xDC00)) + "'}" << 8 << "surrogate code point";
    QTest::newRow("offsets count a character outside the BMP once")
        << QStringLiteral("{'😀𠀀': 1}") << 7 << "expected a quoted text or a map";
    QTest::newRow("offset after Chinese text")
        << QStringLiteral("{'中文': '正文' 'x'}") << 12 << "expected ',' or '}'";
    QTest::newRow("500 levels are the most")
        << nested(kMappingLiteralMaxDepth + 1) << kMappingLiteralMaxDepth * 6 << "nesting too deep";
    QTest::newRow("100 000 nested maps")
        << nested(100000) << kMappingLiteralMaxDepth * 6 << "nesting too deep";
    QTest::newRow("100 000 opening braces")
        << QString(100000, QChar('{')) << 1 << "expected a quoted key or '}'";
    QTest::newRow("100 000 opening brackets") << QString(100000, QChar('[')) << 0 << "expected '{'";
}

void TestMappingLiteral::refuses() {
    QFETCH(QString, literal);
    QFETCH(int, offset);
    QFETCH(QString, reason);
    const std::string utf8 = qstringToUtf8(literal);
    // A lone surrogate has no UTF-8 form; every other literal is also read from its UTF-8 bytes.
    const bool hasUtf8Form = utf8ToQString(utf8) == literal;
    for (int asUtf8 = 0; asUtf8 <= int(hasUtf8Form); ++asUtf8) {
        try {
            const Json map = asUtf8 ? readMappingLiteralUtf8(utf8) : readMappingLiteral(literal);
            QFAIL(qPrintable("accepted as " + QString::fromStdString(map.dump())));
        } catch (const MappingLiteralError &error) {
            QCOMPARE(QString::fromUtf8(error.what()), reason);
            QCOMPARE(error.offset(), offset);
        }
    }
}

// Bytes that are not well-formed UTF-8 are read as their decoding would be.
void TestMappingLiteral::utf8ReaderTakesBrokenBytesAsDecoded_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("a stray continuation byte in a text") << QByteArray("{'a': 'x\x80y'}");
    QTest::newRow("an overlong quote cannot end a text") << QByteArray("{'a': '\xC0\xA7'}");
    QTest::newRow("a cut-off character before the closing brace") << QByteArray("{'a': 'b'\xE5}");
    QTest::newRow("an encoded surrogate") << QByteArray("{'\xED\xA0\x80': ''}");
}

void TestMappingLiteral::utf8ReaderTakesBrokenBytesAsDecoded() {
    QFETCH(QByteArray, bytes);
    const std::string utf8 = bytes.toStdString();
    auto outcome = [](auto read) -> std::string {
        try {
            return "map " + read().dump();
        } catch (const MappingLiteralError &error) {
            return std::string("error ") + error.what() + " at " + std::to_string(error.offset());
        }
    };
    const std::string direct = outcome([&] { return readMappingLiteralUtf8(utf8); });
    QCOMPARE(QString::fromStdString(direct),
             QString::fromStdString(outcome([&] { return readMappingLiteral(utf8ToQString(utf8)); })));
}

QTEST_GUILESS_MAIN(TestMappingLiteral)
#include "tst_mapping_literal.moc"
