#pragma once
// The stand-in's deterministic rewriter and originality rater: good enough to show
// visibly different output and stable numbers, nothing like the real service's models.
#include <string>

struct RewriteOptions {
    int channel = 1;         // 1..5 for "Ai1".."Ai5"
    bool layout = false;     // 文字排版: one trimmed, indented paragraph per line
    bool keepImages = false; // 保留图片: <img> tags survive, otherwise they are removed
    bool removeTags = false; // 去除标签: every other markup tag is removed (block tags become line breaks)
};

// text is valid UTF-8; so is the result.
std::string rewriteArticle(const std::string &text, const RewriteOptions &options);

// Percentage (0..100, one decimal) of the piece's character pairs that do not occur in
// a built-in corpus of everyday Chinese. A piece without any pair counts as 100.
double originalityPercent(const std::string &piece);

std::u32string utf8ToU32(const std::string &text);
std::string u32ToUtf8(const std::u32string &text);
