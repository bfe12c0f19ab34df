#pragma once
// Lets a rewrite raise the rating of what it wrote, so that a client's "rewrite the weak
// pieces, then check again" loop can be seen working against the stand-in.
//
// The rule, for the life of the process: a rewrite whose input rates below 70 is
// remembered with a generation, one more than the input's own, and a floor, the input's
// rating plus 25, at most 100. A text's generation and floor are the highest of the
// remembered rewrites that contain it (0 for none), and its rating is the corpus rating
// plus 25 points per generation, at most 100, or the floor where that is higher. So a
// piece of a rewrite of a weak text gains 25, and a rewrite of that rewrite 50; and
// since the synonym swap also runs backwards, the floor is what makes every rewrite of
// a weak text rate at least 25 above that text (or 100), however its words fall in the
// corpus. A text that rates 70 or more is rewritten as before and leaves nothing
// behind, and without rewrites every rating is the plain corpus rating.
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
        double floor;
    };
    struct Standing {
        int generation = 0;
        double floor = 0;
    };
    Standing standingLocked(const std::string &text) const;
    double ratingLocked(const std::string &text, double corpus) const;

    mutable std::mutex m_lock;
    std::deque<Rewrite> m_rewrites;
};
