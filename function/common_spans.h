#pragma once
// Where the runs two texts have in common lie in each text, in the positions a
// QTextDocument holding the text counts (UTF-16 code units), so that they can
// be marked without touching the text.
#include "similarity_matcher.h"

#include <QString>
#include <vector>

struct TextSpan {
    int start;
    int length;
    bool operator==(const TextSpan &o) const { return start == o.start && length == o.length; }
};

struct CommonSpans {
    std::vector<TextSpan> source, rewrite;
};

// Runs shorter than this many code points are chance coincidences of a few
// characters, not text that survived.
constexpr int kMinCommonRun = 4;

// The spans of `blocks` (code-point blocks of source and rewrite, ordered as
// the matcher gives them) that are at least `minLength` code points long.
// Blocks that touch in both texts form one run, as difflib merges them.
CommonSpans commonSpans(const QString &source, const QString &rewrite,
                        const std::vector<MatchingBlock> &blocks, int minLength = kMinCommonRun);
