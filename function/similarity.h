#pragma once
#include "similarity_matcher.h"

#include <QString>
#include <vector>

// Gestalt pattern-matching ratio (Ratcliff/Obershelp) of two texts, taken as
// sequences of code points, with the popular-character rule applied to
// `rewrite`. Bit for bit the value of Python's
// difflib.SequenceMatcher(None, source, rewrite).ratio().
double similarityRatio(const QString &source, const QString &rewrite);

// The whole percentage the similarity gauge shows: ratio * 100 truncated.
int gaugeValue(double ratio);

// The ratio and the matching blocks it counts, from one pass of the matcher.
// The blocks are in code points, ordered and unmerged; their sizes sum to M,
// so `ratio` is bit for bit the value of similarityRatio.
struct SimilarityMatch {
    double ratio = 1.0;
    std::vector<MatchingBlock> blocks;
};
SimilarityMatch similarityMatch(const QString &source, const QString &rewrite);
