#pragma once
// Lets a rewrite raise the rating of what it wrote, so that a client's "rewrite the weak
// pieces, then check again" loop can be seen working against the stand-in.
//
// The rule, for the life of the process: a rewrite whose input rates below 70 is
// remembered with a generation, one more than the input's own. A text's generation is
// the highest generation of the remembered rewrites that contain it (0 for none), and
// its rating is the corpus rating plus 25 points per generation, at most 100. So a
// piece of a rewrite of a weak text gains 25, and a rewrite of that rewrite 50. A text
// that rates 70 or more is rewritten as before and leaves nothing behind, and without
// rewrites every rating is the plain corpus rating.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

class RewriteMemory {
public:
    static constexpr double kLowRating = 70.0;
    static constexpr double kPointsPerGeneration = 25.0;
    // The oldest rewrites are forgotten past this many, which bounds memory and the
    // cost of a rating in a long run.
    static constexpr std::size_t kKept = 2048;

    // Rating of a text (valid UTF-8) as the detection endpoint gives it.
    double rating(const std::string &text) const;
    // Records that `output` was written as the rewrite of `input`.
    void remember(const std::string &input, const std::string &output);

private:
    struct Rewrite {
        std::string text;
        int generation;
    };
    int generationLocked(const std::string &text) const;

    mutable std::mutex m_lock;
    std::deque<Rewrite> m_rewrites;
};
