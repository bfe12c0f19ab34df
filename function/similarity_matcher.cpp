#include "similarity_matcher.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <tuple>
#include <unordered_map>

// The matcher follows difflib's SequenceMatcher step by step (same regions,
// same tie-break), so it finds the very same blocks; only the way each region's
// longest core run is found differs:
//  - characters are remapped to dense ids, so the position index of b is one
//    flat array instead of a map of lists;
//  - run lists: all runs of two or more characters are found once through an
//    index of b's neighbour pairs; a region keeps the runs clipped to it and
//    hands them on to its two parts, so a region costs the runs inside it,
//    not the character coincidences inside it. A region without such a run
//    needs only its first matching pair;
//  - row scan (difflib's dynamic program) where that is cheaper, or where the
//    runs would take too much memory: one array over b stamped with a
//    generation number instead of a new dictionary per row, binary search
//    instead of skipping positions before the region one by one, and rows of
//    a whose character has no usable position in b are never visited.

namespace {

// Code point -> id for one comparison. The table for the BMP is reused from
// call to call; the generation in the high half of an entry says whether it
// belongs to this call.
struct IdTable {
    std::vector<std::uint64_t> narrow = std::vector<std::uint64_t>(0x10000, 0);
    std::unordered_map<char32_t, int> wide;
    std::uint64_t generation = 0;

    void reset() {
        if (++generation == (std::uint64_t(1) << 32)) {
            std::fill(narrow.begin(), narrow.end(), 0);
            generation = 1;
        }
        wide.clear();
    }
    template <typename Ch> int find(Ch c) const {
        if (sizeof(Ch) == 2 || c < 0x10000) {
            const std::uint64_t e = narrow[size_t(c)];
            return (e >> 32) == generation ? int(std::uint32_t(e)) : -1;
        }
        auto it = wide.find(char32_t(c));
        return it == wide.end() ? -1 : it->second;
    }
    template <typename Ch> int findOrAdd(Ch c, int next) {
        if (sizeof(Ch) == 2 || c < 0x10000) {
            std::uint64_t &e = narrow[size_t(c)];
            if ((e >> 32) != generation)
                e = generation << 32 | std::uint32_t(next);
            return int(std::uint32_t(e));
        }
        return wide.emplace(char32_t(c), next).first->second;
    }
};

IdTable &idTable() {
    thread_local IdTable table;
    return table;
}

// A diagonal segment a[i, i + len) == b[j, j + len) without popular characters.
struct Run {
    int i, j, len;
};

struct Slot {
    std::uint64_t key;
    int head;  // first position in b of the pair, -1 for a free slot
    int count; // positions in the chain
};

struct Region {
    int alo, ahi, blo, bhi;
    // The runs of length 2 or more, clipped to the region: a slice of the
    // run stack. Regions are treated last in, first out, so the slice of the
    // region at hand is always the top of that stack.
    size_t runsBegin, runsEnd;
    bool rowScan; // search this region and its parts row by row instead
};

// Buffers kept from one comparison to the next on the same thread: a text of
// a few thousand characters otherwise spends much of its time in fresh pages.
struct Workspace {
    std::vector<int> bId, aCore, bCore, occStart, occPos, aOccStart, aOccPos, active, count, fill;
    std::vector<int> runLength;
    std::vector<std::uint64_t> runStamp;
    std::vector<Slot> slots;
    std::vector<int> next, rowSlot;
    std::vector<Run> runs;
    std::vector<Region> queue;

    // Texts far beyond an article should not pin their memory for good.
    void trim() {
        if (runs.capacity() > (size_t(1) << 20) || bId.capacity() > (size_t(1) << 20))
            *this = Workspace();
    }
};

Workspace &workspace() {
    thread_local Workspace w;
    return w;
}

template <typename Ch> class SimilarityMatcher {
public:
    SimilarityMatcher(const Ch *a, int n, const Ch *b, int m);
    // Sum of the block sizes, and the blocks themselves when `out` is given.
    long long match(MatchStrategy strategy, std::vector<MatchingBlock> *out);

private:
    MatchingBlock coreByRowScan(int alo, int ahi, int blo, int bhi);
    MatchingBlock coreFromRuns(const Region &r) const;
    bool firstPair(int alo, int ahi, int blo, int bhi, int &besti, int &bestj);
    MatchingBlock extend(MatchingBlock core, int alo, int ahi, int blo, int bhi) const;
    bool collectRuns(long long limit);

    int n_, m_;
    Workspace &w_ = workspace();
    const Ch *a_, *b_;
    std::vector<int> &bId_ = w_.bId;
    // Ids of the characters that may be part of a core run; -1 (a) and -2 (b)
    // elsewhere, so that the two never compare equal there.
    std::vector<int> &aCore_ = w_.aCore, &bCore_ = w_.bCore;
    // Positions in b of each core id: occPos_[occStart_[id], occStart_[id + 1]).
    std::vector<int> &occStart_ = w_.occStart, &occPos_ = w_.occPos;
    std::vector<int> &aOccStart_ = w_.aOccStart, &aOccPos_ = w_.aOccPos; // the same for a, built on first use
    std::vector<int> &active_ = w_.active;                               // positions in a with a core id
    // Run lengths of the row scan, slot j + 1 for position j of b.
    std::vector<int> &runLength_ = w_.runLength;
    std::vector<std::uint64_t> &runStamp_ = w_.runStamp;
    bool rowScanReady_ = false;
    std::uint64_t generation_ = 0;
};

template <typename Ch>
SimilarityMatcher<Ch>::SimilarityMatcher(const Ch *a, int n, const Ch *b, int m)
    : n_(n), m_(m), a_(a), b_(b) {
    bId_.resize(size_t(m));
    active_.clear();
    aOccStart_.clear();
    IdTable &table = idTable();
    table.reset();
    std::vector<int> &count = w_.count;
    count.clear();
    for (int j = 0; j < m; ++j) {
        const int id = table.findOrAdd(b[j], int(count.size()));
        if (id == int(count.size()))
            count.push_back(0);
        ++count[size_t(id)];
        bId_[size_t(j)] = id;
    }
    // Autojunk: in a b of 200 or more characters, the frequent ones take no
    // part in the search for core runs.
    bool anyCore = m < 200;
    if (m >= 200) {
        const int ntest = m / 100 + 1;
        for (int &c : count) {
            if (c > ntest)
                c = 0;
            anyCore |= c != 0;
        }
    }
    // With every character of b popular only the extension at the start of a
    // region can match: nothing else is needed.
    if (!anyCore)
        return;
    aCore_.resize(size_t(n));
    bCore_.resize(size_t(m));
    occStart_.resize(count.size() + 1);
    occStart_[0] = 0;
    for (size_t id = 0; id < count.size(); ++id)
        occStart_[id + 1] = occStart_[id] + count[id];
    occPos_.resize(size_t(occStart_.back()));
    std::vector<int> &fill = w_.fill;
    fill.assign(occStart_.begin(), occStart_.end() - 1);
    for (int j = 0; j < m; ++j) {
        const int id = bId_[size_t(j)];
        const bool core = count[size_t(id)] != 0;
        bCore_[size_t(j)] = core ? id : -2;
        if (core)
            occPos_[size_t(fill[size_t(id)]++)] = j;
    }
    for (int i = 0; i < n; ++i) {
        const int id = table.find(a[i]);
        const bool core = id >= 0 && count[size_t(id)] != 0;
        aCore_[size_t(i)] = core ? id : -1;
        if (core)
            active_.push_back(i);
    }
}

template <typename Ch>
MatchingBlock SimilarityMatcher<Ch>::extend(MatchingBlock x, int alo, int ahi, int blo, int bhi) const {
    // Popular characters may join the block at both ends; with no core run
    // this still catches equal characters at the very start of the region.
    while (x.a > alo && x.b > blo && a_[x.a - 1] == b_[x.b - 1]) {
        --x.a;
        --x.b;
        ++x.size;
    }
    while (x.a + x.size < ahi && x.b + x.size < bhi && a_[x.a + x.size] == b_[x.b + x.size])
        ++x.size;
    return x;
}

template <typename Ch>
MatchingBlock SimilarityMatcher<Ch>::coreByRowScan(int alo, int ahi, int blo, int bhi) {
    auto row = std::lower_bound(active_.begin(), active_.end(), alo);
    const auto rowEnd = std::lower_bound(row, active_.end(), ahi);
    if (row == rowEnd)
        return {alo, blo, 0};
    if (!rowScanReady_) {
        runLength_.assign(size_t(m_) + 1, 0);
        runStamp_.assign(size_t(m_) + 1, 0);
        rowScanReady_ = true;
    }
    int besti = alo, bestj = blo, bestsize = 0, bestRow = -1;
    int lastRow = -2;
    std::uint64_t lastGeneration = 0;
    int *len = runLength_.data();
    std::uint64_t *stamp = runStamp_.data();
    for (; row != rowEnd; ++row) {
        const int i = *row;
        const int id = aCore_[size_t(i)];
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
    return {besti, bestj, bestsize};
}

template <typename Ch>
bool SimilarityMatcher<Ch>::firstPair(int alo, int ahi, int blo, int bhi, int &besti, int &bestj) {
    // Rows of a in order until one meets b[blo, bhi); when that takes longer
    // than the columns of the region, go through the columns instead.
    auto row = std::lower_bound(active_.begin(), active_.end(), alo);
    const int columns = bhi - blo;
    for (int scanned = 0; row != active_.end() && *row < ahi; ++row) {
        if (++scanned > columns)
            break;
        const int id = aCore_[size_t(*row)];
        const int *first = occPos_.data() + occStart_[size_t(id)];
        const int *last = occPos_.data() + occStart_[size_t(id) + 1];
        if (*first < blo)
            first = std::lower_bound(first, last, blo);
        if (first != last && *first < bhi) {
            besti = *row;
            bestj = *first;
            return true;
        }
    }
    if (row == active_.end() || *row >= ahi)
        return false;
    if (aOccStart_.empty()) {
        aOccStart_.assign(occStart_.size(), 0);
        for (int i : active_)
            ++aOccStart_[size_t(aCore_[size_t(i)]) + 1];
        for (size_t id = 1; id < aOccStart_.size(); ++id)
            aOccStart_[id] += aOccStart_[id - 1];
        aOccPos_.resize(active_.size());
        std::vector<int> &fill = w_.fill;
        fill.assign(aOccStart_.begin(), aOccStart_.end() - 1);
        for (int i : active_)
            aOccPos_[size_t(fill[size_t(aCore_[size_t(i)])]++)] = i;
    }
    const int from = *row;
    besti = ahi;
    for (int j = blo; j < bhi; ++j) {
        const int id = bCore_[size_t(j)];
        if (id < 0)
            continue;
        const int *first = aOccPos_.data() + aOccStart_[size_t(id)];
        const int *last = aOccPos_.data() + aOccStart_[size_t(id) + 1];
        const int *p = std::lower_bound(first, last, from);
        // Strictly smaller: among pairs in the same row the earliest column stays.
        if (p != last && *p < besti) {
            besti = *p;
            bestj = j;
        }
    }
    return besti < ahi;
}

template <typename Ch> MatchingBlock SimilarityMatcher<Ch>::coreFromRuns(const Region &r) const {
    // The row scan would meet the longest run first at its earliest end, i.e.
    // at the smallest start in a and then in b.
    MatchingBlock best{r.alo, r.blo, 0};
    const Run *runs = w_.runs.data();
    for (const Run *run = runs + r.runsBegin; run != runs + r.runsEnd; ++run)
        if (run->len > best.size ||
            (run->len == best.size && (run->i < best.a || (run->i == best.a && run->j < best.b))))
            best = {run->i, run->j, run->len};
    return best;
}

template <typename Ch> bool SimilarityMatcher<Ch>::collectRuns(long long limit) {
    // Every run of two or more starts with a matching pair of neighbours, so
    // an index of b's pairs of core ids finds them all without visiting the
    // many single-character coincidences. The index is a hash table of pair
    // keys, each heading a chain of its positions in b in ascending order.
    const std::uint64_t ids = std::uint64_t(occStart_.size());
    int bits = 4;
    while ((1 << bits) < 2 * m_)
        ++bits;
    const size_t mask = (size_t(1) << bits) - 1;
    std::vector<Slot> &table = w_.slots;
    table.assign(mask + 1, Slot{~std::uint64_t(0), -1, 0});
    std::vector<int> &next = w_.next;
    next.resize(size_t(m_));
    auto home = [bits](std::uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - bits)); };
    // The slot holding key, or the empty slot where it would go.
    auto probe = [&](std::uint64_t key) {
        size_t h = home(key);
        while (table[h].key != key && table[h].head >= 0)
            h = (h + 1) & mask;
        return h;
    };
    for (int j = m_ - 2; j >= 0; --j) {
        const int x = bCore_[size_t(j)], y = bCore_[size_t(j + 1)];
        if (x < 0 || y < 0)
            continue;
        const std::uint64_t key = std::uint64_t(x) * ids + std::uint64_t(y);
        const size_t h = probe(key);
        table[h].key = key;
        next[size_t(j)] = table[h].head;
        table[h].head = j;
        ++table[h].count;
    }
    // The chains each row of a will walk; their total decides whether the
    // walk is worth it.
    std::vector<int> &rowSlot = w_.rowSlot;
    rowSlot.assign(size_t(n_), -1);
    long long total = 0;
    for (int i = 0; i + 1 < n_; ++i) {
        const int x = aCore_[size_t(i)], y = aCore_[size_t(i + 1)];
        if (x < 0 || y < 0)
            continue;
        const std::uint64_t key = std::uint64_t(x) * ids + std::uint64_t(y);
        const size_t h = probe(key);
        if (table[h].key == key) {
            rowSlot[size_t(i)] = int(h);
            total += table[h].count;
        }
    }
    // Past the limit the row scan is cheaper or the runs would take too much memory.
    if (total > limit)
        return false;
    std::vector<Run> &runs = w_.runs;
    runs.clear();
    for (int i = 0; i + 1 < n_; ++i) {
        const int slot = rowSlot[size_t(i)];
        if (slot < 0)
            continue;
        const bool continues = i > 0 && aCore_[size_t(i - 1)] >= 0;
        for (int j = table[size_t(slot)].head; j >= 0; j = next[size_t(j)]) {
            if (continues && j > 0 && aCore_[size_t(i - 1)] == bCore_[size_t(j - 1)])
                continue; // inside a run that started earlier
            int len = 2;
            while (i + len < n_ && j + len < m_ && aCore_[size_t(i + len)] == bCore_[size_t(j + len)])
                ++len;
            runs.push_back({i, j, len});
        }
    }
    return true;
}

template <typename Ch>
long long SimilarityMatcher<Ch>::match(MatchStrategy strategy, std::vector<MatchingBlock> *out) {
    // Bounds the memory of the run lists on huge inputs (pairs walked, an
    // upper bound of the runs); above it the row scan, which needs no more
    // than one array over b, does the work.
    constexpr long long runCap = 2'000'000;
    long long matches = 0;
    std::vector<Run> &runs = w_.runs;
    std::vector<Region> &queue = w_.queue;
    queue.clear();
    runs.clear();
    queue.push_back({0, n_, 0, m_, 0, 0, true});
    if (strategy != MatchStrategy::RowScan && !active_.empty()) {
        // A region's runs never outnumber the positions its row scan would
        // visit, so once collected the run lists are the cheaper way down.
        long long rowScanCost = 0;
        for (int i : active_) {
            const int id = aCore_[size_t(i)];
            rowScanCost += occStart_[size_t(id) + 1] - occStart_[size_t(id)];
        }
        // Periodic texts make the pair chains nearly as long to walk as a row
        // scan of everything: then the row scan is the cheaper way.
        if (collectRuns(strategy == MatchStrategy::RunLists ? LLONG_MAX
                                                            : std::min(runCap, rowScanCost / 2))) {
            queue[0].rowScan = false;
            queue[0].runsEnd = runs.size();
        }
        runs.resize(queue[0].runsEnd);
    }
    while (!queue.empty()) {
        Region r = queue.back();
        queue.pop_back();
        MatchingBlock core;
        if (r.rowScan) {
            core = coreByRowScan(r.alo, r.ahi, r.blo, r.bhi);
            r.runsEnd = r.runsBegin;
        } else {
            core = coreFromRuns(r);
            // Without a run of two, the longest core is the first matching pair.
            if (core.size < 2 && !firstPair(r.alo, r.ahi, r.blo, r.bhi, core.a, core.b))
                core = {r.alo, r.blo, 0};
            else if (core.size < 2)
                core.size = 1;
        }
        const MatchingBlock x = extend(core, r.alo, r.ahi, r.blo, r.bhi);
        if (x.size == 0)
            continue;
        matches += x.size;
        if (out)
            out->push_back(x);
        const bool left = r.alo < x.a && r.blo < x.b;
        const bool right = x.a + x.size < r.ahi && x.b + x.size < r.bhi;
        Region l{r.alo, x.a, r.blo, x.b, 0, 0, r.rowScan};
        Region g{x.a + x.size, r.ahi, x.b + x.size, r.bhi, 0, 0, r.rowScan};
        // The parts' runs are written above the region's own, then moved down
        // over them: left part first, so that the right part is the new top.
        const size_t count = r.runsEnd - r.runsBegin;
        if (runs.size() < r.runsEnd + 2 * count)
            runs.resize(std::max(runs.size() * 2, r.runsEnd + 2 * count));
        Run *src = runs.data() + r.runsBegin;
        Run *leftStart = runs.data() + r.runsEnd, *leftEnd = leftStart;
        Run *rightStart = leftStart + count, *rightEnd = rightStart;
        const int lahi = left ? l.ahi : -1, lbhi = l.bhi; // -1, INT_MAX: no such part
        const int galo = right ? g.alo : INT_MAX, gblo = g.blo;
        for (size_t k = 0; k < count; ++k) {
            const Run run = src[k];
            const int d = run.j - run.i, end = run.i + run.len;
            const int leftLen = std::min({end, lahi, lbhi - d}) - run.i;
            if (leftLen >= 2)
                *leftEnd++ = {run.i, run.j, leftLen};
            const int lo = std::max({run.i, galo, gblo - d});
            if (end - lo >= 2)
                *rightEnd++ = {lo, lo + d, end - lo};
        }
        Run *to = std::copy(leftStart, leftEnd, src);
        std::copy(rightStart, rightEnd, to);
        l.runsBegin = r.runsBegin;
        l.runsEnd = g.runsBegin = r.runsBegin + size_t(leftEnd - leftStart);
        g.runsEnd = g.runsBegin + size_t(rightEnd - rightStart);
        if (left)
            queue.push_back(l);
        if (right)
            queue.push_back(g);
    }
    w_.trim();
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

namespace {
void sortBlocks(std::vector<MatchingBlock> &blocks) {
    std::sort(blocks.begin(), blocks.end(), [](const MatchingBlock &x, const MatchingBlock &y) {
        return std::tie(x.a, x.b) < std::tie(y.a, y.b);
    });
}
} // namespace

std::vector<MatchingBlock> matchingBlocks(const std::u32string &a, const std::u32string &b,
                                          MatchStrategy strategy) {
    std::vector<MatchingBlock> blocks;
    SimilarityMatcher(a.data(), int(a.size()), b.data(), int(b.size())).match(strategy, &blocks);
    sortBlocks(blocks);
    return blocks;
}

std::vector<MatchingBlock> matchingBlocksUtf16(const char16_t *a, int n, const char16_t *b, int m) {
    std::vector<MatchingBlock> blocks;
    SimilarityMatcher(a, n, b, m).match(MatchStrategy::Automatic, &blocks);
    sortBlocks(blocks);
    return blocks;
}

double similarityRatioCodePoints(const std::u32string &a, const std::u32string &b, MatchStrategy strategy) {
    const long long matches =
        SimilarityMatcher(a.data(), int(a.size()), b.data(), int(b.size())).match(strategy, nullptr);
    return ratioFromMatches(matches, (long long)a.size() + (long long)b.size());
}

long long countMatches(const char16_t *a, int n, const char16_t *b, int m) {
    return SimilarityMatcher(a, n, b, m).match(MatchStrategy::Automatic, nullptr);
}
