#pragma once
// Code-point level entry points of the similarity measure, shared by the fast
// matcher, the plain reference implementation, the tests and the fuzzer.
#include <QString>
#include <string>
#include <vector>

// Code points of a text. A surrogate pair is one code point; a lone surrogate
// stays a code point of its own, as it is in a Python string.
std::u32string toCodePoints(const QString &text);

struct MatchingBlock {
    int a;
    int b;
    int size;
    bool operator==(const MatchingBlock &o) const { return a == o.a && b == o.b && size == o.size; }
};

// How the matcher looks for the longest match of each region. Every strategy
// gives the same blocks; tests and the fuzzer force each one.
enum class MatchStrategy {
    Automatic, // run lists, or row scans where collecting the runs would cost more
    RowScan,   // difflib's dynamic program over the rows of each region
    RunLists,  // all runs of two or more found once, handed down to the regions
};

// Matching blocks of a and b (popular characters decided by b), sorted by
// position, unmerged, without the terminating empty block.
std::vector<MatchingBlock> matchingBlocks(const std::u32string &a, const std::u32string &b,
                                          MatchStrategy strategy = MatchStrategy::Automatic);

// 2 * M / (|a| + |b|), or 1 when both are empty.
double similarityRatioCodePoints(const std::u32string &a, const std::u32string &b,
                                 MatchStrategy strategy = MatchStrategy::Automatic);
double ratioFromMatches(long long matches, long long length);
// Sum of the matching block sizes of two texts given as UTF-16 without surrogates.
long long countMatches(const char16_t *a, int n, const char16_t *b, int m);
// The blocks of two such texts, ordered as matchingBlocks gives them.
std::vector<MatchingBlock> matchingBlocksUtf16(const char16_t *a, int n, const char16_t *b, int m);
