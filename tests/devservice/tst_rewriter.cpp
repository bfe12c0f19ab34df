// The stand-in's rewriter works on UTF-8 bytes; the code-point rewriter it replaced is kept
// as the reference, and the two must give the same bytes for every text and option.
#include "rewrite_reference.h"
#include "text_engine.h"

#include <QtTest>
#include <random>
#include <string>
#include <vector>

Q_DECLARE_METATYPE(std::string)

namespace {

// Every channel the service accepts, plus one below and one above, in every option combination.
std::vector<RewriteOptions> allOptions() {
    std::vector<RewriteOptions> all;
    for (int channel = 0; channel <= 6; ++channel)
        for (int flags = 0; flags < 8; ++flags) {
            RewriteOptions o;
            o.channel = channel;
            o.layout = flags & 1;
            o.keepImages = flags & 2;
            o.removeTags = flags & 4;
            all.push_back(o);
        }
    return all;
}

QByteArray visible(const std::string &bytes) {
    QByteArray out;
    for (const char c : bytes) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

// The first option combination whose rewrite differs from the reference, described for a
// failure message; empty when all agree.
QByteArray firstDifference(const std::string &text) {
    static const std::vector<RewriteOptions> options = allOptions();
    for (const RewriteOptions &o : options) {
        const std::string expected = reference::rewriteArticle(text, o);
        const std::string actual = rewriteArticle(text, o);
        if (actual != expected)
            return QByteArray("channel ") + QByteArray::number(o.channel) + " layout " +
                   QByteArray::number(o.layout) + " keepImages " + QByteArray::number(o.keepImages) +
                   " removeTags " + QByteArray::number(o.removeTags) + "\n  text:     " + visible(text) +
                   "\n  expected: " + visible(expected) + "\n  actual:   " + visible(actual);
    }
    return {};
}

// Pieces chosen to collide: whole synonym words and their halves, words overlapping words,
// every mark, characters sharing a mark's lead byte, tags and near-tags, blanks, one-, two-
// and four-byte characters.
const std::vector<std::string> &alphabet() {
    static const std::vector<std::string> pieces = {"重要",
                                                    "关键",
                                                    "已经",
                                                    "经常",
                                                    "常常",
                                                    "早已",
                                                    "重视",
                                                    "看重",
                                                    "严重",
                                                    "立即",
                                                    "立刻",
                                                    "马上",
                                                    "因为",
                                                    "由于",
                                                    "能够",
                                                    "可以",
                                                    "发展",
                                                    "发现",
                                                    "完成",
                                                    "达成",
                                                    "重",
                                                    "要",
                                                    "已",
                                                    "经",
                                                    "常",
                                                    "发",
                                                    "好",
                                                    "的",
                                                    "，",
                                                    "，",
                                                    "。",
                                                    "！",
                                                    "？",
                                                    "；",
                                                    "!",
                                                    "?",
                                                    "\n",
                                                    "\n",
                                                    "、",
                                                    "（",
                                                    "〇",
                                                    "\u3000",
                                                    "\uFEFF",
                                                    "｡",
                                                    " ",
                                                    "\t",
                                                    "\r",
                                                    "<p>",
                                                    "</p>",
                                                    "<P>",
                                                    "<br/>",
                                                    "<BR>",
                                                    "<img src=\"a.png\">",
                                                    "<IMG>",
                                                    "</img>",
                                                    "<div class=x>",
                                                    "</DIV>",
                                                    "<span>",
                                                    "<!-- 注 -->",
                                                    "<h1>",
                                                    "<section>",
                                                    "<",
                                                    ">",
                                                    "<1",
                                                    "< ",
                                                    "</ ",
                                                    "<//img>",
                                                    "😀",
                                                    "𠀀",
                                                    "é",
                                                    "ß",
                                                    "a",
                                                    "Z",
                                                    "0"};
    return pieces;
}

std::string joined(const std::vector<std::string> &pieces) {
    std::string text;
    for (const std::string &piece : pieces)
        text += piece;
    return text;
}

} // namespace

class RewriterTest : public QObject {
    Q_OBJECT

private slots:
    void matchesReference_data() {
        QTest::addColumn<std::string>("text");
        QTest::newRow("empty text") << std::string();
        QTest::newRow("one character") << std::string("好");
        QTest::newRow("plain sentence with synonyms")
            << std::string("因为今天天气非常好，所以我们马上开始准备出发。");
        QTest::newRow("sentence ends in runs") << std::string("好吗？！真的。。。是的!?\n再见；；对");
        QTest::newRow("clauses in a sentence without an end") << std::string("一，二，三，四，五，六，七");
        QTest::newRow("empty clauses at the edges and between") << std::string("，一，，二，。，。");
        QTest::newRow("sentence of end marks only") << std::string("。！？；!?\n");
        QTest::newRow("synonyms at sentence edges") << std::string("重要。重要，重要！因为");
        QTest::newRow("overlapping synonyms are swapped left to right")
            << std::string("已经常常早已经常，重要视严重要，能够后");
        QTest::newRow("a word across a mark is no word") << std::string("重。要重，要");
        QTest::newRow("a word across a tag is no word") << std::string("重<b>要重<img>要重<p>要");
        QTest::newRow("tags of each kind") << std::string(
            "<p>段落</p><br/><BR><P>文字<img src=\"a.png\"><IMG SRC=x></img><div>块</DIV><span>行"
            "</span><!-- 注释 --><h1>题</h1><H6>小</H6><section>节</section><article>文</article>"
            "<li>项</li><tr><h7>x</h7><Section2>y");
        QTest::newRow("tag names after slashes and digits") << std::string("<//img>x<//p>y</ p>z</1>w<a1>v");
        QTest::newRow("a long tag name") << std::string("<articlex>a<sectionsection>b<imgimg>c");
        QTest::newRow("a lone <") << std::string("a < b，重要。<");
        QTest::newRow("< followed by a digit or a mark") << std::string("1<2 且 3>2，<，>。<。>");
        QTest::newRow("a tag without >") << std::string("文字，重要。<p 没有结束，因为<b>不算");
        QTest::newRow("a tag holding <") << std::string("x<a<b>y，z。");
        QTest::newRow("a tag holding marks and Chinese")
            << std::string("<p title=\"重要，因为。\">重要，因为。</p>");
        QTest::newRow("layout with blank lines, U+3000 and CR")
            << std::string("\u3000\u3000第一段 \r\n\r\n  \t\n第二段\u3000\n\u3000\n\r\n");
        QTest::newRow("layout of blanks only") << std::string(" \u3000\t\r\n\u3000");
        QTest::newRow("layout of a line ending in a mark that shares U+3000's lead")
            << std::string("好、\n好\u3001\u3000\n\u3000〇");
        QTest::newRow("characters outside the BMP") << std::string("😀重要😀，𠀀因为𠀀。😀");
        QTest::newRow("two-byte characters") << std::string("café résumé，重要ß。ñ！é");
        QTest::newRow("Latin text with ASCII marks") << std::string("Hello, world! Is it? Yes\nno");
        QTest::newRow("characters sharing a mark's lead byte")
            << std::string("、，（），〇。｡！\uFEFF？＂；\uFF0D，\u3003");
        QTest::newRow("a block tag between clauses") << std::string("一，二<br>三，四。五<p>，六");

        std::string article;
        while (article.size() < 15000)
            article += "因为今天天气非常好，所以我们马上开始准备出发，希望能够顺利完成这项重要的工作。";
        QTest::newRow("the benchmark's article") << article;
    }

    void matchesReference() {
        QFETCH(std::string, text);
        const QByteArray difference = firstDifference(text);
        QVERIFY2(difference.isEmpty(), difference.constData());
    }

    // Thousands of short texts from the collision alphabet, every option combination.
    void matchesReferenceOnRandomTexts() {
        const std::vector<std::string> &pieces = alphabet();
        std::mt19937 random(20261224);
        std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), length(0, 40);
        for (int n = 0; n < 4000; ++n) {
            std::vector<std::string> chosen(length(random));
            for (std::string &piece : chosen)
                piece = pieces[pick(random)];
            const std::string text = joined(chosen);
            const QByteArray difference = firstDifference(text);
            QVERIFY2(difference.isEmpty(),
                     (QByteArray("text ") + QByteArray::number(n) + ": " + difference).constData());
        }
    }

    // Pinned results, so that a fault shared with the reference shows too.
    void knownRewrites_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("layout");
        QTest::addColumn<bool>("keepImages");
        QTest::addColumn<bool>("removeTags");
        QTest::addColumn<std::string>("expected");
        const std::string text = "因为下雨，我们非常重视，所以改期。好";
        QTest::newRow("channel 1 swaps words only")
            << text << 1 << false << false << false << std::string("由于下雨，我们十分看重，因此改期。好");
        QTest::newRow("channel 2 swaps neighbouring clauses")
            << text << 2 << false << false << false << std::string("我们十分看重，由于下雨，因此改期。好");
        QTest::newRow("channel 3 moves the first clause to the end")
            << text << 3 << false << false << false << std::string("我们十分看重，因此改期，由于下雨。好");
        QTest::newRow("channel 4 reverses the clauses")
            << text << 4 << false << false << false << std::string("因此改期，我们十分看重，由于下雨。好");
        QTest::newRow("channel 5 swaps from the second clause on")
            << text << 5 << false << false << false << std::string("由于下雨，因此改期，我们十分看重。好");
        QTest::newRow("tags stay, images go") << std::string("<p>重要<img src=x></p>") << 1 << false << false
                                              << false << std::string("<p>关键</p>");
        QTest::newRow("images stay when kept, block tags become line breaks")
            << std::string("<p>重要<img src=x><b>好</b></p>") << 1 << false << true << true
            << std::string("\n关键<img src=x>好\n");
        QTest::newRow("layout indents each non-blank line")
            << std::string(" 一 \r\n\n\u3000二\u3000") << 1 << true << false << false
            << std::string("\u3000\u3000一\n\u3000\u3000二");
    }

    void knownRewrites() {
        QFETCH(std::string, text);
        QFETCH(int, channel);
        QFETCH(bool, layout);
        QFETCH(bool, keepImages);
        QFETCH(bool, removeTags);
        QFETCH(std::string, expected);
        RewriteOptions options;
        options.channel = channel;
        options.layout = layout;
        options.keepImages = keepImages;
        options.removeTags = removeTags;
        const std::string actual = rewriteArticle(text, options);
        QVERIFY2(actual == expected, visible(actual).constData());
    }
};

QTEST_GUILESS_MAIN(RewriterTest)
#include "tst_rewriter.moc"
