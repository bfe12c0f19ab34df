#pragma once
// For a benchmark program that prints a ratio of two of its benchmarks at the end: the
// repetitions of all its benchmarks interleaved, so that a machine slowing down or
// warming up meanwhile does not fall on one side, and the median real time of each kept.
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Real time per iteration in the benchmark's unit, by name with its arguments
    // ("BM_BatchWorker/session:1"); 0 for a benchmark that did not run.
    double median(const std::string &name) const {
        const auto found = medians.find(name);
        return found == medians.end() ? 0.0 : found->second;
    }

    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name +
                        (run.run_name.args.empty() ? std::string() : "/" + run.run_name.args)] =
                    run.GetAdjustedRealTime();
    }

private:
    std::map<std::string, double> medians;
};

// benchmark::Initialize with random interleaving on, before the command line's own options.
inline void initializeInterleaved(int argc, char **argv) {
    // Kept for the whole run: the library may hold on to what it parsed.
    static std::vector<char *> args;
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.assign(argv, argv + argc);
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
}
