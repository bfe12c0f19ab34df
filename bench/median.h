#pragma once
// The median of one figure over a benchmark's rounds: the machine may be shared.
#include <algorithm>
#include <vector>

inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}
