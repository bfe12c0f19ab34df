#include "text_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Everyday text for the rater; a piece made of common phrases scores low.
const char *const kCorpus = "今天天气很好，我们一起去公园散步。春天来了，花儿都开了，小鸟在树上唱歌。"
                            "随着社会的发展，人们的生活水平不断提高，越来越多的人开始关注健康问题。"
                            "学习是一件非常重要的事情，我们应该努力学习，不断提高自己的能力。"
                            "在日常生活中，我们经常会遇到各种各样的问题，需要用正确的方法去解决。"
                            "互联网的快速发展给我们的生活带来了很大的便利，也带来了一些新的挑战。"
                            "企业要想在激烈的市场竞争中获得成功，就必须重视产品质量和服务水平。"
                            "保护环境是每个人的责任，我们要从身边的小事做起，节约用水，减少浪费。"
                            "孩子的成长离不开家庭的教育，父母是孩子的第一任老师。"
                            "读书可以开阔我们的视野，让我们了解更多的知识，明白更多的道理。"
                            "健康的饮食习惯和适当的运动，是保持身体健康的重要方法。"
                            "这个问题的主要原因是缺乏有效的管理，我们需要制定合理的计划。"
                            "经过大家的共同努力，这项工作终于顺利完成了，取得了很好的效果。";

bool isPunctuationOrSpace(char32_t c) {
    if (c <= 0x20 || c == 0x3000 || c == 0xFEFF)
        return true;
    if (c < 0x80)
        return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    return (c >= 0x3001 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) ||
           (c >= 0x2010 && c <= 0x206F) || c == 0xFF5E;
}

// A pair of code points as one number, so the rater makes no string per pair.
std::uint64_t pairKey(char32_t a, char32_t b) {
    return (std::uint64_t(a) << 32) | b;
}

// The rewriter works on the UTF-8 bytes. Every mark it looks for is ASCII or a three-byte
// sequence, and a lead byte never occurs inside another character, so a match of a mark's
// bytes at a character's start is a match of the character.
using Byte = unsigned char;

// The length of a character by its first byte; one for a stray continuation byte, so that
// even broken text is walked inside its bounds.
struct CharSteps {
    Byte step[256];
    constexpr CharSteps() : step{} {
        for (int c = 0; c < 256; ++c)
            step[c] = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC0 && c < 0xE0 ? 2 : 1;
    }
};
constexpr CharSteps kCharSteps;

// Every word of the table is two three-byte characters, so a swap writes six bytes over six.
// The words are chained by the two continuation bytes of their first character: for almost
// every position of a long article that one table load rules a word out.
struct SynonymTable {
    struct Entry {
        std::uint64_t word; // its six bytes, as wordKey reads them
        Byte swap[6];
        std::uint8_t next; // 1-based index into entries, 0 ends the chain
    };
    Entry entries[255];
    std::size_t count = 0;
    std::uint8_t head[0x10000] = {};

    static unsigned tailKey(const Byte *character) {
        std::uint16_t key;
        std::memcpy(&key, character + 1, 2);
        return key;
    }

    static std::uint64_t wordKey(const Byte *p) {
        std::uint32_t low;
        std::uint16_t high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + 4, 2);
        return low | (std::uint64_t(high) << 32);
    }

    static bool isMark(const Byte *c) {
        static const char *const marks[] = {"，", "。", "！", "？", "；"};
        for (const char *mark : marks)
            if (std::memcmp(c, mark, 3) == 0)
                return true;
        return false;
    }

    void add(const std::string &word, const std::string &swap) {
        const auto *w = reinterpret_cast<const Byte *>(word.data());
        const auto *s = reinterpret_cast<const Byte *>(swap.data());
        // Words are swapped after clauses are reordered, which is only the same when no word
        // holds a mark.
        if (word.size() != 6 || swap.size() != 6 || kCharSteps.step[w[0]] != 3 ||
            kCharSteps.step[w[3]] != 3 || kCharSteps.step[s[0]] != 3 || kCharSteps.step[s[3]] != 3 ||
            isMark(w) || isMark(w + 3) || isMark(s) || isMark(s + 3) || count == std::size(entries))
            throw std::logic_error("synonym table: words have two three-byte characters and no marks");
        Entry &entry = entries[count++];
        entry.word = wordKey(w);
        std::memcpy(entry.swap, s, 6);
        // Appended at the chain's end: the table's own order decides which word is tried first.
        entry.next = 0;
        std::uint8_t *link = &head[tailKey(w)];
        while (*link)
            link = &entries[*link - 1].next;
        *link = static_cast<std::uint8_t>(count);
    }

    SynonymTable() {
        for (const auto &pair : kSynonymPairs) {
            add(pair[0], pair[1]);
            add(pair[1], pair[0]);
        }
    }

    // The replacement for the word at p (six bytes readable), or null; chain is head[tailKey(p)].
    const Byte *find(const Byte *p, unsigned chain) const {
        const std::uint64_t word = wordKey(p);
        for (unsigned k = chain; k; k = entries[k - 1].next)
            if (entries[k - 1].word == word)
                return entries[k - 1].swap;
        return nullptr;
    }
};

const SynonymTable &synonyms() {
    static const SynonymTable table;
    return table;
}

enum class Mark { None, Comma, SentenceEnd };

// What the character at p is, and its length in *size; p < end.
inline Mark markAt(const Byte *p, const Byte *end, std::size_t *size) {
    const Byte c = *p;
    if (c == '!' || c == '?' || c == '\n') {
        *size = 1;
        return Mark::SentenceEnd;
    }
    *size = kCharSteps.step[c];
    if (end - p < 3)
        return Mark::None;
    if (c == 0xE3)
        return p[1] == 0x80 && p[2] == 0x82 ? Mark::SentenceEnd : Mark::None; // 。
    if (c != 0xEF || p[1] != 0xBC)
        return Mark::None;
    switch (p[2]) {
    case 0x8C: // ，
        return Mark::Comma;
    case 0x81: // ！
    case 0x9F: // ？
    case 0x9B: // ；
        return Mark::SentenceEnd;
    default:
        return Mark::None;
    }
}

Byte *put(Byte *out, const Byte *begin, const Byte *end) {
    const std::size_t size = static_cast<std::size_t>(end - begin);
    std::memcpy(out, begin, size);
    return out + size;
}

// Swaps the words of [p, end) in place, left to right, never one overlapping a swapped one.
// Any byte may be looked up: a word's six bytes only match at the start of its character.
void swapSynonyms(Byte *p, Byte *const end) {
    if (end - p < 6)
        return;
    const SynonymTable &table = synonyms();
    const Byte *const steps = kCharSteps.step;
    Byte *const last = end - 6; // the last place a word fits
    while (p <= last) {
        if (const unsigned chain = table.head[SynonymTable::tailKey(p)]) {
            if (const Byte *swap = table.find(p, chain)) {
                std::memcpy(p, swap, 6);
                p += 6;
                continue;
            }
        }
        p += steps[*p];
    }
}

// A byte of [p, end) no later than the first that begins a mark ('!', '?', '\n' or the lead
// byte 0xE3 or 0xEF), or end. Chinese text has few such bytes, so with SSE2 sixteen bytes are
// ruled out at a time.
const Byte *nextMarkCandidate(const Byte *p, const Byte *end) {
#ifdef __SSE2__
    // '!', '?' and '\n' are ASCII below 0x40; the few other such bytes are sorted out later.
    const __m128i below40 = _mm_set1_epi8(0x3F);
    const __m128i e3 = _mm_set1_epi8(static_cast<char>(0xE3)), ef = _mm_set1_epi8(static_cast<char>(0xEF));
    for (; end - p >= 16; p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i ascii = _mm_cmpeq_epi8(_mm_min_epu8(v, below40), v);
        const __m128i leads = _mm_or_si128(_mm_cmpeq_epi8(v, e3), _mm_cmpeq_epi8(v, ef));
        if (const int mask = _mm_movemask_epi8(_mm_or_si128(ascii, leads)))
            return p + __builtin_ctz(static_cast<unsigned>(mask));
    }
#endif
    for (; p < end; ++p)
        if (*p == '!' || *p == '?' || *p == '\n' || *p == 0xE3 || *p == 0xEF)
            return p;
    return end;
}

struct Clause {
    const Byte *begin, *end;
};

// The clauses of one sentence; a short array that grows, pushed to without a call.
class Clauses {
public:
    void push(const Clause &clause) {
        if (m_size == m_capacity)
            grow();
        m_data[m_size++] = clause;
    }
    void clear() { m_size = 0; }
    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    Clause *begin() { return m_data.get(); }
    Clause *end() { return m_data.get() + m_size; }
    Clause &operator[](std::size_t k) { return m_data[k]; }

private:
    void grow() {
        const std::size_t capacity = m_capacity ? 2 * m_capacity : 16;
        std::unique_ptr<Clause[]> data(new Clause[capacity]);
        std::copy(begin(), end(), data.get());
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<Clause[]> m_data;
    std::size_t m_size = 0, m_capacity = 0;
};

// Writes one sentence, [sentence, marksEnd): the clauses found so far, the last one
// [lastClause, marksBegin), reordered by channel and joined by "，", then its end marks.
Byte *putSentence(const Byte *sentence, const Byte *lastClause, const Byte *marksBegin, const Byte *marksEnd,
                  int channel, Clauses &clauses, Byte *out) {
    if (clauses.empty()) // one clause stays as it is
        return put(out, sentence, marksEnd);
    clauses.push({lastClause, marksBegin});
    reorderClauses(clauses.begin(), clauses.end(), channel);
    out = put(out, clauses[0].begin, clauses[0].end);
    for (std::size_t k = 1; k < clauses.size(); ++k) {
        std::memcpy(out, "，", 3);
        out = put(out + 3, clauses[k].begin, clauses[k].end);
    }
    clauses.clear();
    return put(out, marksBegin, marksEnd);
}

// Sentences end after a run of end marks; the text after the last run is one more.
Byte *putSentences(const Byte *begin, const Byte *end, int channel, Clauses &clauses, Byte *out) {
    const Byte *sentence = begin, *clause = begin, *p = begin;
    clauses.clear();
    for (;;) {
        const Byte *const q = nextMarkCandidate(p, end);
        if (q == end)
            break;
        std::size_t size = 0;
        const Mark mark = markAt(q, end, &size);
        if (mark == Mark::None) {
            p = q + 1;
            continue;
        }
        if (mark == Mark::Comma) {
            clauses.push({clause, q});
            clause = p = q + size;
            continue;
        }
        const Byte *marksEnd = q + size;
        while (marksEnd < end && markAt(marksEnd, end, &size) == Mark::SentenceEnd)
            marksEnd += size;
        out = putSentence(sentence, clause, q, marksEnd, channel, clauses, out);
        sentence = clause = p = marksEnd;
    }
    if (sentence < end)
        out = putSentence(sentence, clause, end, end, channel, clauses, out);
    return out;
}

// Writes the rewrite of [begin, end), a stretch of text between tags: with channels 2 to 5
// each sentence has its clauses (split at "，") reordered; then words are swapped. No word
// holds a mark, so swapping after reordering swaps what each clause held.
Byte *putRewritten(const Byte *begin, const Byte *end, int channel, Clauses &clauses, Byte *out) {
    Byte *const start = out;
    out =
        channel >= 2 && channel <= 5 ? putSentences(begin, end, channel, clauses, out) : put(out, begin, end);
    swapSynonyms(start, out);
    return out;
}

bool startsTag(const Byte *text, std::size_t size, std::size_t i) {
    if (i + 1 >= size)
        return false;
    const Byte next = text[i + 1];
    return next == '/' || next == '!' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
}

enum class TagKind { Image, Block, Other };

// The tag [begin, end) ends with '>'; its name is what follows '<' and any '/', lower-cased,
// up to the first character that is not an ASCII letter or digit.
TagKind tagKind(const Byte *begin, const Byte *end) {
    char name[8];
    std::size_t size = 0;
    for (const Byte *p = begin + 1; p < end; ++p) {
        Byte c = *p;
        if (c == '/' && size == 0)
            continue;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<Byte>(c - 'A' + 'a');
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            break;
        if (size == sizeof name) // longer than every name below
            return TagKind::Other;
        name[size++] = static_cast<char>(c);
    }
    const std::string_view n(name, size);
    if (n == "img")
        return TagKind::Image;
    static const std::string_view block[] = {"p",  "br", "div", "li", "tr",      "h1",     "h2",
                                             "h3", "h4", "h5",  "h6", "section", "article"};
    for (const std::string_view b : block)
        if (n == b)
            return TagKind::Block;
    return TagKind::Other;
}

bool isBlankAt(const Byte *p, const Byte *end) {
    return *p == ' ' || *p == '\t' || *p == '\r' ||
           (end - p >= 3 && p[0] == 0xE3 && p[1] == 0x80 && p[2] == 0x80);
}

bool isBlankBefore(const Byte *begin, const Byte *p) {
    const Byte c = p[-1];
    return c == ' ' || c == '\t' || c == '\r' ||
           (p - begin >= 3 && c == 0x80 && p[-2] == 0x80 && p[-3] == 0xE3);
}

// One trimmed paragraph per non-blank line, each indented by two U+3000.
std::string layOut(const Byte *data, std::size_t size) {
    std::string out;
    out.reserve(size + 16);
    const Byte *const end = data + size;
    const Byte *start = data;
    for (;;) {
        const auto *stop =
            static_cast<const Byte *>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
        if (!stop)
            stop = end;
        const Byte *a = start, *b = stop;
        while (a < b && isBlankAt(a, b))
            a += *a < 0x80 ? 1 : 3;
        while (b > a && isBlankBefore(a, b))
            b -= b[-1] < 0x80 ? 1 : 3;
        if (b > a) {
            if (!out.empty())
                out += '\n';
            out += "\u3000\u3000";
            out.append(reinterpret_cast<const char *>(a), static_cast<std::size_t>(b - a));
        }
        if (stop == end)
            break;
        start = stop + 1;
    }
    return out;
}

} // namespace

std::u32string utf8ToU32(const std::string &text) {
    std::u32string out(text.size(), U'\0');
    char32_t *o = out.data();
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = p[i];
        // ASCII and three-byte sequences (all of CJK) skip the general loop below.
        if (c < 0x80) {
            *o++ = c;
            ++i;
            continue;
        }
        if (c >= 0xE0 && c < 0xF0 && size - i >= 3) {
            *o++ = (char32_t(c & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            i += 3;
            continue;
        }
        std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + len > text.size())
            len = text.size() - i;
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (p[i + k] & 0x3F);
        *o++ = cp;
        i += len;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string u32ToUtf8(const std::u32string &text) {
    std::string out(text.size() * 4, '\0');
    char *o = out.data();
    for (const char32_t cp : text) {
        if (cp >= 0x800 && cp < 0x10000) {
            *o++ = static_cast<char>(0xE0 | (cp >> 12));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x80) {
            *o++ = static_cast<char>(cp);
        } else if (cp < 0x800) {
            *o++ = static_cast<char>(0xC0 | (cp >> 6));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *o++ = static_cast<char>(0xF0 | (cp >> 18));
            *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string rewriteArticle(const std::string &text, const RewriteOptions &options) {
    const auto *const source = reinterpret_cast<const Byte *>(text.data());
    const std::size_t size = text.size();
    // Never longer than the text: swaps and reordering keep the length, a removed tag leaves
    // at most a "\n".
    const std::unique_ptr<Byte[]> buffer(new Byte[size + 1]);
    Clauses clauses;
    Byte *out = buffer.get();
    std::size_t segment = 0, i = 0;
    while (i < size) {
        const auto *open = static_cast<const Byte *>(std::memchr(source + i, '<', size - i));
        if (!open)
            break;
        i = static_cast<std::size_t>(open - source);
        if (!startsTag(source, size, i)) {
            ++i;
            continue;
        }
        const auto *close = static_cast<const Byte *>(std::memchr(open, '>', size - i));
        if (!close) // a lone "<..." is text
            break;
        out = putRewritten(source + segment, open, options.channel, clauses, out);
        switch (tagKind(open, close + 1)) {
        case TagKind::Image:
            if (options.keepImages)
                out = put(out, open, close + 1);
            break;
        case TagKind::Block:
            if (options.removeTags)
                *out++ = '\n';
            else
                out = put(out, open, close + 1);
            break;
        case TagKind::Other:
            if (!options.removeTags)
                out = put(out, open, close + 1);
            break;
        }
        i = segment = static_cast<std::size_t>(close - source) + 1;
    }
    out = putRewritten(source + segment, source + size, options.channel, clauses, out);
    const std::size_t length = static_cast<std::size_t>(out - buffer.get());
    if (options.layout)
        return layOut(buffer.get(), length);
    return std::string(reinterpret_cast<const char *>(buffer.get()), length);
}

double originalityPercent(const std::string &piece) {
    static const std::unordered_set<std::uint64_t> corpusPairs = [] {
        std::unordered_set<std::uint64_t> pairs;
        const std::u32string corpus = utf8ToU32(kCorpus);
        for (std::size_t i = 0; i + 1 < corpus.size(); ++i)
            if (!isPunctuationOrSpace(corpus[i]) && !isPunctuationOrSpace(corpus[i + 1]))
                pairs.insert(pairKey(corpus[i], corpus[i + 1]));
        return pairs;
    }();
    const std::u32string text = utf8ToU32(piece);
    std::size_t total = 0, known = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (isPunctuationOrSpace(text[i]) || isPunctuationOrSpace(text[i + 1]))
            continue;
        ++total;
        if (corpusPairs.count(pairKey(text[i], text[i + 1])))
            ++known;
    }
    if (total == 0)
        return 100.0;
    return std::round(1000.0 * static_cast<double>(total - known) / static_cast<double>(total)) / 10.0;
}
