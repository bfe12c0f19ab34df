#include "rewrite_reference.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace reference {
namespace {

bool isSentenceEnd(char32_t c) {
    if (c > U'。' && c < U'！') // all of CJK: the common case, ruled out with two comparisons
        return false;
    return c == U'。' || c == U'！' || c == U'？' || c == U'；' || c == U'!' || c == U'?' || c == U'\n';
}

// Every word of the table has two characters, so a pair of code points is the key; a bitmap
// of first characters skips the lookup for almost every position of a long article.
struct SynonymTable {
    std::unordered_map<std::uint64_t, std::pair<char32_t, char32_t>> map;
    std::vector<unsigned char> firstChar = std::vector<unsigned char>(0x10000, 0);

    static std::uint64_t key(char32_t a, char32_t b) { return (std::uint64_t(a) << 32) | b; }

    SynonymTable() {
        for (const auto &pair : kSynonymPairs) {
            const std::u32string a = utf8ToU32(pair[0]), b = utf8ToU32(pair[1]);
            if (a.size() != 2 || b.size() != 2 || a[0] > 0xFFFF || b[0] > 0xFFFF)
                throw std::logic_error("synonym table: words have two characters of the BMP");
            map.emplace(key(a[0], a[1]), std::make_pair(b[0], b[1]));
            map.emplace(key(b[0], b[1]), std::make_pair(a[0], a[1]));
            firstChar[a[0]] = 1;
            firstChar[b[0]] = 1;
        }
    }
};

const SynonymTable &synonyms() {
    static const SynonymTable table;
    return table;
}

// A swap keeps the length, so the result is written in place of a copy.
std::u32string swapSynonyms(const char32_t *text, std::size_t size) {
    const SynonymTable &table = synonyms();
    std::u32string out(text, size);
    char32_t *o = out.data();
    const unsigned char *first = table.firstChar.data();
    for (std::size_t i = 0; i + 1 < size; ++i) {
        const char32_t c = o[i];
        if (c >= 0x10000 || !first[c])
            continue;
        const auto hit = table.map.find(SynonymTable::key(c, o[i + 1]));
        if (hit != table.map.end()) {
            o[i] = hit->second.first;
            o[i + 1] = hit->second.second;
            ++i;
        }
    }
    return out;
}

struct Span {
    std::size_t begin, end;
};

// Appends text[begin, end), one sentence, with its clauses (split at "，") reordered by channel;
// the sentence's end marks stay at the end.
void appendReordered(const std::u32string &text, std::size_t begin, std::size_t end, int channel,
                     std::u32string &out) {
    std::size_t bodyEnd = end;
    while (bodyEnd > begin && isSentenceEnd(text[bodyEnd - 1]))
        --bodyEnd;
    thread_local std::vector<Span> clauses;
    clauses.clear();
    std::size_t start = begin;
    for (std::size_t i = begin; i < bodyEnd; ++i) {
        if (text[i] == U'，') {
            clauses.push_back({start, i});
            start = i + 1;
        }
    }
    clauses.push_back({start, bodyEnd});
    reorderClauses(clauses.begin(), clauses.end(), channel);
    for (std::size_t k = 0; k < clauses.size(); ++k) {
        if (k)
            out += U'，';
        out.append(text, clauses[k].begin, clauses[k].end - clauses[k].begin);
    }
    out.append(text, bodyEnd, end - bodyEnd);
}

void appendRewritten(const std::u32string &source, std::size_t begin, std::size_t end, int channel,
                     std::u32string &out) {
    const std::u32string swapped = swapSynonyms(source.data() + begin, end - begin);
    if (channel <= 1) {
        out += swapped;
        return;
    }
    std::size_t start = 0, i = 0;
    while (i < swapped.size()) {
        if (!isSentenceEnd(swapped[i])) {
            ++i;
            continue;
        }
        while (i < swapped.size() && isSentenceEnd(swapped[i]))
            ++i;
        appendReordered(swapped, start, i, channel, out);
        start = i;
    }
    if (start < swapped.size())
        appendReordered(swapped, start, swapped.size(), channel, out);
}

bool startsTag(const std::u32string &text, std::size_t i) {
    if (i + 1 >= text.size() || text[i] != U'<')
        return false;
    const char32_t next = text[i + 1];
    return next == U'/' || next == U'!' || (next >= U'a' && next <= U'z') || (next >= U'A' && next <= U'Z');
}

std::u32string lowerTagName(const std::u32string &tag) {
    std::u32string name;
    for (std::size_t i = 1; i < tag.size(); ++i) {
        char32_t c = tag[i];
        if (c == U'/' && name.empty())
            continue;
        if (c >= U'A' && c <= U'Z')
            c = c - U'A' + U'a';
        if (!((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')))
            break;
        name += c;
    }
    return name;
}

bool isBlockTag(const std::u32string &name) {
    static const std::unordered_set<std::u32string> block{
        U"p", U"br", U"div", U"li", U"tr", U"h1", U"h2", U"h3", U"h4", U"h5", U"h6", U"section", U"article"};
    return block.count(name) > 0;
}

bool isBlank(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\r' || c == 0x3000;
}

std::u32string layOut(const std::u32string &text) {
    std::u32string out;
    out.reserve(text.size() + text.size() / 8);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t stop = text.find(U'\n', start);
        if (stop == std::u32string::npos)
            stop = text.size();
        std::size_t a = start, b = stop;
        while (a < b && isBlank(text[a]))
            ++a;
        while (b > a && isBlank(text[b - 1]))
            --b;
        if (b > a) {
            if (!out.empty())
                out += U'\n';
            out += U"\u3000\u3000";
            out.append(text, a, b - a);
        }
        start = stop + 1;
    }
    return out;
}

} // namespace

std::string rewriteArticle(const std::string &text, const RewriteOptions &options) {
    const std::u32string source = utf8ToU32(text);
    std::u32string out;
    out.reserve(source.size() + 16);
    std::size_t segment = 0, i = 0;
    while ((i = source.find(U'<', i)) != std::u32string::npos) {
        if (!startsTag(source, i)) {
            ++i;
            continue;
        }
        const std::size_t close = source.find(U'>', i);
        if (close == std::u32string::npos) // a lone "<..." is text
            break;
        appendRewritten(source, segment, i, options.channel, out);
        const std::u32string tag = source.substr(i, close - i + 1);
        const std::u32string name = lowerTagName(tag);
        if (name == U"img") {
            if (options.keepImages)
                out += tag;
        } else if (options.removeTags) {
            if (isBlockTag(name))
                out += U'\n';
        } else {
            out += tag;
        }
        i = segment = close + 1;
    }
    appendRewritten(source, segment, source.size(), options.channel, out);
    if (options.layout)
        out = layOut(out);
    return u32ToUtf8(out);
}

} // namespace reference
