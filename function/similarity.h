#pragma once
#include <QString>

// Gestalt pattern-matching ratio (Ratcliff/Obershelp) of two texts, taken as
// sequences of code points, with the popular-character rule applied to
// `rewrite`. Bit for bit the value of Python's
// difflib.SequenceMatcher(None, source, rewrite).ratio().
double similarityRatio(const QString &source, const QString &rewrite);

// The whole percentage the similarity gauge shows: ratio * 100 truncated.
int gaugeValue(double ratio);
