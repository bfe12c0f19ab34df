#pragma once
// The stand-in's deterministic rewriter and originality rater: good enough to show
// visibly different output and stable numbers, nothing like the real service's models.
#include <algorithm>
#include <iterator>
#include <string>

struct RewriteOptions {
    int channel = 1;         // 1..5 for "Ai1".."Ai5"
    bool layout = false;     // 文字排版: one trimmed, indented paragraph per line
    bool keepImages = false; // 保留图片: <img> tags survive, otherwise they are removed
    bool removeTags = false; // 去除标签: every other markup tag is removed (block tags become line breaks)
};

// The words the rewriter swaps: each pair is used in both directions, in one pass, so a word is
// never swapped back. Every word is two characters of the BMP.
inline constexpr const char *kSynonymPairs[][2] = {
    {"重要", "关键"}, {"非常", "十分"}, {"因为", "由于"}, {"但是", "然而"}, {"所以", "因此"},
    {"开始", "着手"}, {"方法", "办法"}, {"发展", "进展"}, {"提高", "提升"}, {"帮助", "协助"},
    {"认为", "觉得"}, {"已经", "早已"}, {"经常", "常常"}, {"快速", "迅速"}, {"美丽", "漂亮"},
    {"喜欢", "喜爱"}, {"目前", "当前"}, {"简单", "容易"}, {"明显", "显著"}, {"获得", "取得"},
    {"使用", "运用"}, {"特别", "尤其"}, {"马上", "立刻"}, {"增加", "增添"}, {"完成", "达成"},
    {"注意", "留意"}, {"原因", "缘故"}, {"许多", "很多"}, {"安静", "宁静"}, {"高兴", "开心"},
    {"努力", "勤奋"}, {"方便", "便利"}, {"保护", "维护"}, {"选择", "挑选"}, {"继续", "持续"},
    {"希望", "期望"}, {"准备", "预备"}, {"发现", "察觉"}, {"能够", "可以"}, {"之后", "以后"},
    {"现在", "如今"}, {"解决", "处理"}, {"表示", "表明"}, {"重视", "看重"}, {"优秀", "出色"},
    {"严重", "严峻"}, {"普通", "寻常"}, {"主要", "首要"}, {"立即", "即刻"}, {"仔细", "细心"},
};

// The clauses of one sentence (split at "，") in the order a channel gives them; channels
// other than 2 to 5 keep the order.
template <typename Iterator> void reorderClauses(Iterator first, Iterator last, int channel) {
    using Index = typename std::iterator_traits<Iterator>::difference_type;
    const Index count = std::distance(first, last);
    switch (channel) {
    case 2: // swap neighbours
        for (Index k = 0; k + 1 < count; k += 2)
            std::iter_swap(first + k, first + k + 1);
        break;
    case 3: // first clause to the end
        if (count > 0)
            std::rotate(first, first + 1, last);
        break;
    case 4: // reversed
        std::reverse(first, last);
        break;
    case 5: // swap neighbours from the second clause on
        for (Index k = 1; k + 1 < count; k += 2)
            std::iter_swap(first + k, first + k + 1);
        break;
    default:
        break;
    }
}

// text is valid UTF-8; so is the result.
std::string rewriteArticle(const std::string &text, const RewriteOptions &options);

// Percentage (0..100, one decimal) of the piece's character pairs that do not occur in
// a built-in corpus of everyday Chinese. A piece without any pair counts as 100.
double originalityPercent(const std::string &piece);

std::u32string utf8ToU32(const std::string &text);
std::string u32ToUtf8(const std::u32string &text);
