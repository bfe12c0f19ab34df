#include "rewrite_memory.h"

#include "text_engine.h"

#include <algorithm>
#include <cmath>

int RewriteMemory::generationLocked(const std::string &text) const {
    if (text.empty())
        return 0;
    int generation = 0;
    for (const Rewrite &rewrite : m_rewrites)
        if (rewrite.generation > generation && rewrite.text.find(text) != std::string::npos)
            generation = rewrite.generation;
    return generation;
}

static double credited(double base, int generation) {
    // One decimal, as the corpus rating has.
    const double value = std::min(100.0, base + RewriteMemory::kPointsPerGeneration * generation);
    return std::round(value * 10.0) / 10.0;
}

double RewriteMemory::rating(const std::string &text) const {
    int generation;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        generation = generationLocked(text);
    }
    return credited(originalityPercent(text), generation);
}

void RewriteMemory::remember(const std::string &input, const std::string &output) {
    const double base = originalityPercent(input);
    std::lock_guard<std::mutex> guard(m_lock);
    const int generation = generationLocked(input);
    if (credited(base, generation) >= kLowRating || output.empty())
        return;
    m_rewrites.push_back({output, generation + 1});
    if (m_rewrites.size() > kKept)
        m_rewrites.pop_front();
}
