#include "common_spans.h"

namespace {
// Code-point index -> UTF-16 position, with one entry past the end; a
// surrogate pair is one code point, as toCodePoints counts it.
std::vector<int> utf16Offsets(const QString &text) {
    std::vector<int> offsets;
    offsets.reserve(size_t(text.size()) + 1);
    const ushort *u = text.utf16();
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        offsets.push_back(i);
        if (QChar::isHighSurrogate(u[i]) && i + 1 < n && QChar::isLowSurrogate(u[i + 1]))
            ++i;
    }
    offsets.push_back(n);
    return offsets;
}

TextSpan span(const std::vector<int> &offsets, int from, int size) {
    return {offsets[size_t(from)], offsets[size_t(from + size)] - offsets[size_t(from)]};
}
} // namespace

CommonSpans commonSpans(const QString &source, const QString &rewrite,
                        const std::vector<MatchingBlock> &blocks, int minLength) {
    CommonSpans spans;
    if (blocks.empty())
        return spans;
    const std::vector<int> a = utf16Offsets(source), b = utf16Offsets(rewrite);
    const int aCount = int(a.size()) - 1, bCount = int(b.size()) - 1;
    const auto flush = [&](const MatchingBlock &run) {
        // Blocks from other texts than these must not index past their ends.
        if (run.size < minLength || run.a < 0 || run.b < 0 || run.a + run.size > aCount ||
            run.b + run.size > bCount)
            return;
        spans.source.push_back(span(a, run.a, run.size));
        spans.rewrite.push_back(span(b, run.b, run.size));
    };
    MatchingBlock run = blocks.front();
    for (size_t k = 1; k < blocks.size(); ++k) {
        const MatchingBlock &next = blocks[k];
        if (run.a + run.size == next.a && run.b + run.size == next.b) {
            run.size += next.size;
            continue;
        }
        flush(run);
        run = next;
    }
    flush(run);
    return spans;
}
