#include "rewrite_memory.h"

#include "text_engine.h"

#include <algorithm>
#include <cmath>

namespace {
// At most 100, to one decimal as the corpus rating has.
double capped(double value) {
    return std::round(std::min(100.0, value) * 10.0) / 10.0;
}
} // namespace

RewriteMemory::Standing RewriteMemory::standingLocked(const std::string &text) const {
    Standing standing;
    if (text.empty())
        return standing;
    for (const Rewrite &rewrite : m_rewrites) {
        if ((rewrite.generation <= standing.generation && rewrite.floor <= standing.floor) ||
            rewrite.text.find(text) == std::string::npos)
            continue;
        standing.generation = std::max(standing.generation, rewrite.generation);
        standing.floor = std::max(standing.floor, rewrite.floor);
    }
    return standing;
}

double RewriteMemory::ratingLocked(const std::string &text, double corpus) const {
    const Standing standing = standingLocked(text);
    return std::max(capped(corpus + kPointsPerGeneration * standing.generation), standing.floor);
}

// The corpus rating needs no lock: concurrent ratings only queue for the look-up.
double RewriteMemory::rating(const std::string &text) const {
    const double corpus = originalityPercent(text);
    std::lock_guard<std::mutex> guard(m_lock);
    return ratingLocked(text, corpus);
}

void RewriteMemory::remember(const std::string &input, const std::string &output) {
    const double corpus = originalityPercent(input);
    std::lock_guard<std::mutex> guard(m_lock);
    const double rated = ratingLocked(input, corpus);
    if (rated >= kLowRating || output.empty())
        return;
    m_rewrites.push_back(
        {output, standingLocked(input).generation + 1, capped(rated + kPointsPerGeneration)});
    if (m_rewrites.size() > kKept)
        m_rewrites.pop_front();
}
