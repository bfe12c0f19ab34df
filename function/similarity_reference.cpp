#include "similarity_reference.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace {

struct Reference {
    const std::u32string &a;
    const std::u32string &b;
    std::map<char32_t, std::vector<int>> b2j;

    Reference(const std::u32string &a, const std::u32string &b) : a(a), b(b) {
        for (int j = 0; j < int(b.size()); ++j)
            b2j[b[size_t(j)]].push_back(j);
        const int n = int(b.size());
        if (n >= 200) {
            const size_t ntest = size_t(n / 100 + 1);
            for (auto it = b2j.begin(); it != b2j.end();)
                it = it->second.size() > ntest ? b2j.erase(it) : std::next(it);
        }
    }

    MatchingBlock longestMatch(int alo, int ahi, int blo, int bhi) const {
        int besti = alo, bestj = blo, bestsize = 0;
        std::map<int, int> j2len;
        for (int i = alo; i < ahi; ++i) {
            std::map<int, int> newj2len;
            auto found = b2j.find(a[size_t(i)]);
            if (found != b2j.end()) {
                for (int j : found->second) {
                    if (j < blo)
                        continue;
                    if (j >= bhi)
                        break;
                    auto prev = j2len.find(j - 1);
                    const int k = newj2len[j] = (prev == j2len.end() ? 0 : prev->second) + 1;
                    if (k > bestsize) {
                        besti = i - k + 1;
                        bestj = j - k + 1;
                        bestsize = k;
                    }
                }
            }
            j2len.swap(newj2len);
        }
        while (besti > alo && bestj > blo && a[size_t(besti - 1)] == b[size_t(bestj - 1)]) {
            --besti;
            --bestj;
            ++bestsize;
        }
        while (besti + bestsize < ahi && bestj + bestsize < bhi &&
               a[size_t(besti + bestsize)] == b[size_t(bestj + bestsize)])
            ++bestsize;
        return {besti, bestj, bestsize};
    }
};

} // namespace

std::vector<MatchingBlock> matchingBlocksReference(const std::u32string &a, const std::u32string &b) {
    const Reference ref(a, b);
    std::vector<MatchingBlock> blocks;
    std::vector<std::tuple<int, int, int, int>> queue{{0, int(a.size()), 0, int(b.size())}};
    while (!queue.empty()) {
        const auto [alo, ahi, blo, bhi] = queue.back();
        queue.pop_back();
        const MatchingBlock m = ref.longestMatch(alo, ahi, blo, bhi);
        if (m.size == 0)
            continue;
        blocks.push_back(m);
        if (alo < m.a && blo < m.b)
            queue.emplace_back(alo, m.a, blo, m.b);
        if (m.a + m.size < ahi && m.b + m.size < bhi)
            queue.emplace_back(m.a + m.size, ahi, m.b + m.size, bhi);
    }
    std::sort(blocks.begin(), blocks.end(), [](const MatchingBlock &x, const MatchingBlock &y) {
        return std::tie(x.a, x.b) < std::tie(y.a, y.b);
    });
    return blocks;
}

double similarityRatioReference(const std::u32string &a, const std::u32string &b) {
    long long matches = 0;
    for (const MatchingBlock &m : matchingBlocksReference(a, b))
        matches += m.size;
    return ratioFromMatches(matches, (long long)a.size() + (long long)b.size());
}
