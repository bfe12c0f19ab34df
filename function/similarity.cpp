#include "similarity.h"

#include "similarity_matcher.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {
bool hasSurrogate(const QString &text) {
    // Four code units at a time: a lane is a surrogate when its top five bits are 11011.
    const ushort *u = text.utf16();
    const size_t n = size_t(text.size());
    constexpr std::uint64_t ones = 0x0001000100010001ull, tops = 0x8000800080008000ull;
    size_t i = 0;
    std::uint64_t hit = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t v;
        std::memcpy(&v, u + i, sizeof v);
        const std::uint64_t t = (v & (0xF800 * ones)) ^ (0xD800 * ones); // zero lane = surrogate
        hit |= (t - ones) & ~t & tops;
    }
    for (; i < n; ++i)
        hit |= (u[i] & 0xF800) == 0xD800;
    return hit != 0;
}
} // namespace

double similarityRatio(const QString &source, const QString &rewrite) {
    // Without surrogates the UTF-16 units are the code points: no conversion.
    if (!hasSurrogate(source) && !hasSurrogate(rewrite)) {
        const auto *a = reinterpret_cast<const char16_t *>(source.utf16());
        const auto *b = reinterpret_cast<const char16_t *>(rewrite.utf16());
        return ratioFromMatches(countMatches(a, source.size(), b, rewrite.size()),
                                (long long)source.size() + (long long)rewrite.size());
    }
    return similarityRatioCodePoints(toCodePoints(source), toCodePoints(rewrite));
}

SimilarityMatch similarityMatch(const QString &source, const QString &rewrite) {
    SimilarityMatch match;
    long long length = 0;
    if (!hasSurrogate(source) && !hasSurrogate(rewrite)) {
        const auto *a = reinterpret_cast<const char16_t *>(source.utf16());
        const auto *b = reinterpret_cast<const char16_t *>(rewrite.utf16());
        match.blocks = matchingBlocksUtf16(a, source.size(), b, rewrite.size());
        length = (long long)source.size() + (long long)rewrite.size();
    } else {
        const std::u32string a = toCodePoints(source), b = toCodePoints(rewrite);
        match.blocks = matchingBlocks(a, b);
        length = (long long)a.size() + (long long)b.size();
    }
    // M from the blocks themselves, so the gauge and the marks cannot disagree.
    long long matches = 0;
    for (const MatchingBlock &block : match.blocks)
        matches += block.size;
    match.ratio = ratioFromMatches(matches, length);
    return match;
}

int gaugeValue(double ratio) {
    if (std::isnan(ratio))
        return 0;
    // The same double arithmetic as int(ratio * 100): a ratio of 0.29 shows 28.
    const double percent = ratio * 100.0;
    if (percent <= 0.0)
        return 0;
    if (percent >= 100.0)
        return 100;
    return static_cast<int>(percent);
}
