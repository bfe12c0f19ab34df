#include "similarity.h"

#include "similarity_matcher.h"

#include <cmath>

namespace {
bool hasSurrogate(const QString &text) {
    const ushort *u = text.utf16();
    const int n = text.size();
    bool found = false;
    for (int i = 0; i < n; ++i)
        found |= (u[i] & 0xF800) == 0xD800;
    return found;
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
