#pragma once
// The measure written the plain way (a position map and one dictionary row per
// line of the dynamic program), kept to check the fast matcher against.
#include "similarity_matcher.h"

std::vector<MatchingBlock> matchingBlocksReference(const std::u32string &a, const std::u32string &b);
double similarityRatioReference(const std::u32string &a, const std::u32string &b);
