#include "similarity_matcher.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <unordered_map>

// The matcher follows difflib's SequenceMatcher step by step (same regions,
// same scan order, same tie-break), so it finds the very same blocks; it is
// only the data structures that differ:
//  - characters are remapped to dense ids, so the position index of b is one
//    flat array (CSR) instead of a map of lists;
//  - each row of the longest-match dynamic program writes into one array
//    stamped with a generation number instead of building a new dictionary;
//  - positions of b before the region are skipped by binary search, and rows
//    of a whose character has no usable position in b are never visited.

namespace {

// Code point -> id for one comparison. The table for the BMP is reused from
// call to call; a generation stamp says which entries belong to this call.
struct IdTable {
    std::vector<std::uint32_t> stamp = std::vector<std::uint32_t>(0x10000, 0);
    std::vector<int> id = std::vector<int>(0x10000, 0);
    std::unordered_map<char32_t, int> wide;
    std::uint32_t generation = 0;

    void reset() {
        if (++generation == 0) {
            std::fill(stamp.begin(), stamp.end(), 0);
            generation = 1;
        }
        wide.clear();
    }
    int find(char32_t c) const {
        if (c < 0x10000)
            return stamp[c] == generation ? id[c] : -1;
        auto it = wide.find(c);
        return it == wide.end() ? -1 : it->second;
    }
    int findOrAdd(char32_t c, int next) {
        if (c < 0x10000) {
            if (stamp[c] != generation) {
                stamp[c] = generation;
                id[c] = next;
            }
            return id[c];
        }
        return wide.emplace(c, next).first->second;
    }
};

IdTable &idTable() {
    thread_local IdTable table;
    return table;
}

class SimilarityMatcher {
public:
    template <typename Ch> SimilarityMatcher(const Ch *a, int n, const Ch *b, int m);
    // Sum of the block sizes, or the blocks themselves when `out` is given.
    long long match(std::vector<MatchingBlock> *out);

private:
    MatchingBlock longestMatch(int alo, int ahi, int blo, int bhi);

    int n_, m_;
    std::vector<int> aId_; // -1: the character does not occur in b
    std::vector<int> bId_;
    std::vector<int>
        occStart_; // positions in b of each non-popular id: occPos_[occStart_[id], occStart_[id+1])
    std::vector<int> occPos_;
    std::vector<int> active_; // positions in a whose character has positions in occPos_
    // Run lengths of the dynamic program, slot j + 1 for position j of b.
    std::vector<int> runLength_;
    std::vector<std::uint64_t> runStamp_;
    std::uint64_t generation_ = 0;
};

template <typename Ch>
SimilarityMatcher::SimilarityMatcher(const Ch *a, int n, const Ch *b, int m)
    : n_(n), m_(m), aId_(size_t(n)), bId_(size_t(m)) {
    IdTable &table = idTable();
    table.reset();
    std::vector<int> count;
    for (int j = 0; j < m; ++j) {
        const int id = table.findOrAdd(char32_t(b[j]), int(count.size()));
        if (id == int(count.size()))
            count.push_back(0);
        ++count[size_t(id)];
        bId_[size_t(j)] = id;
    }
    // Autojunk: in a b of 200 or more characters, the frequent ones take no
    // part in the search for core runs.
    if (m >= 200) {
        const int ntest = m / 100 + 1;
        for (int &c : count)
            if (c > ntest)
                c = 0;
    }
    occStart_.resize(count.size() + 1);
    occStart_[0] = 0;
    for (size_t id = 0; id < count.size(); ++id)
        occStart_[id + 1] = occStart_[id] + count[id];
    occPos_.resize(size_t(occStart_.back()));
    std::vector<int> fill(occStart_.begin(), occStart_.end() - 1);
    for (int j = 0; j < m; ++j) {
        const int id = bId_[size_t(j)];
        if (count[size_t(id)] != 0)
            occPos_[size_t(fill[size_t(id)]++)] = j;
    }
    for (int i = 0; i < n; ++i) {
        const int id = table.find(char32_t(a[i]));
        aId_[size_t(i)] = id;
        if (id >= 0 && count[size_t(id)] != 0)
            active_.push_back(i);
    }
    if (!active_.empty()) {
        runLength_.assign(size_t(m) + 1, 0);
        runStamp_.assign(size_t(m) + 1, 0);
    }
}

MatchingBlock SimilarityMatcher::longestMatch(int alo, int ahi, int blo, int bhi) {
    int besti = alo, bestj = blo, bestsize = 0, bestRow = -1;
    auto row = std::lower_bound(active_.begin(), active_.end(), alo);
    const auto rowEnd = std::lower_bound(row, active_.end(), ahi);
    int lastRow = -2;
    std::uint64_t lastGeneration = 0;
    int *len = runLength_.data();
    std::uint64_t *stamp = runStamp_.data();
    for (; row != rowEnd; ++row) {
        const int i = *row;
        const int id = aId_[size_t(i)];
        const int *first = occPos_.data() + occStart_[size_t(id)];
        const int *last = occPos_.data() + occStart_[size_t(id) + 1];
        if (*first < blo)
            first = std::lower_bound(first, last, blo);
        if (first != last && last[-1] >= bhi)
            last = std::lower_bound(first, last, bhi);
        if (first == last)
            continue;
        // Runs continue only from the row just above, written in this call.
        const std::uint64_t previous = lastRow == i - 1 ? lastGeneration : 0;
        const std::uint64_t current = ++generation_;
        // Descending j: slot j (position j - 1) is read before this row can
        // overwrite it. The tie-break of the ascending scan (earliest j of a
        // row wins among equal lengths) is kept by letting a later, smaller j
        // of the same row replace an equal best.
        for (const int *p = last; p != first;) {
            const int j = *--p;
            const int k = (stamp[j] == previous ? len[j] : 0) + 1;
            stamp[j + 1] = current;
            len[j + 1] = k;
            if (k > bestsize || (k == bestsize && bestRow == i)) {
                besti = i - k + 1;
                bestj = j - k + 1;
                bestsize = k;
                bestRow = i;
            }
        }
        lastRow = i;
        lastGeneration = current;
    }
    // Popular characters may join the block at both ends; with no core run
    // this still catches equal characters at the very start of the region.
    while (besti > alo && bestj > blo && aId_[size_t(besti - 1)] == bId_[size_t(bestj - 1)]) {
        --besti;
        --bestj;
        ++bestsize;
    }
    while (besti + bestsize < ahi && bestj + bestsize < bhi &&
           aId_[size_t(besti + bestsize)] == bId_[size_t(bestj + bestsize)])
        ++bestsize;
    return {besti, bestj, bestsize};
}

long long SimilarityMatcher::match(std::vector<MatchingBlock> *out) {
    long long matches = 0;
    std::vector<std::tuple<int, int, int, int>> queue{{0, n_, 0, m_}};
    while (!queue.empty()) {
        const auto [alo, ahi, blo, bhi] = queue.back();
        queue.pop_back();
        const MatchingBlock x = longestMatch(alo, ahi, blo, bhi);
        if (x.size == 0)
            continue;
        matches += x.size;
        if (out)
            out->push_back(x);
        if (alo < x.a && blo < x.b)
            queue.emplace_back(alo, x.a, blo, x.b);
        if (x.a + x.size < ahi && x.b + x.size < bhi)
            queue.emplace_back(x.a + x.size, ahi, x.b + x.size, bhi);
    }
    return matches;
}

} // namespace

std::u32string toCodePoints(const QString &text) {
    std::u32string out;
    out.reserve(size_t(text.size()));
    const ushort *u = text.utf16();
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const char32_t c = u[i];
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(u[i + 1])) {
            out.push_back(QChar::surrogateToUcs4(ushort(c), u[i + 1]));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

double ratioFromMatches(long long matches, long long length) {
    return length ? 2.0 * double(matches) / double(length) : 1.0;
}

std::vector<MatchingBlock> matchingBlocks(const std::u32string &a, const std::u32string &b) {
    std::vector<MatchingBlock> blocks;
    SimilarityMatcher(a.data(), int(a.size()), b.data(), int(b.size())).match(&blocks);
    std::sort(blocks.begin(), blocks.end(), [](const MatchingBlock &x, const MatchingBlock &y) {
        return std::tie(x.a, x.b) < std::tie(y.a, y.b);
    });
    return blocks;
}

double similarityRatioCodePoints(const std::u32string &a, const std::u32string &b) {
    const long long matches =
        SimilarityMatcher(a.data(), int(a.size()), b.data(), int(b.size())).match(nullptr);
    return ratioFromMatches(matches, (long long)a.size() + (long long)b.size());
}

long long countMatches(const char16_t *a, int n, const char16_t *b, int m) {
    return SimilarityMatcher(a, n, b, m).match(nullptr);
}
