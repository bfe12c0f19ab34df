// Times similarityRatio on the inputs make_inputs.py writes. Usage:
//   bench_similarity INPUT_DIR [benchmark flags]
// Before timing it prints one line per input, "ratio NAME HEXFLOAT DECIMAL",
// so that run.sh can compare the value with Python's.
#include "function/similarity.h"
#include "function/utf8.h"

#include <QFile>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Input {
    std::string name;
    QString a, b;
};
std::vector<Input> inputs;

QString readText(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s (run bench/similarity/run.sh to make the inputs)\n",
                     qPrintable(path));
        std::exit(2);
    }
    return utf8ToQString(file.readAll());
}

void ratio(benchmark::State &state, const Input *input) {
    for (auto _ : state)
        benchmark::DoNotOptimize(similarityRatio(input->a, input->b));
    state.counters["chars"] = double(input->a.size() + input->b.size());
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s INPUT_DIR [benchmark flags]\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    for (const char *name : {"article", "unrelated", "few"})
        inputs.push_back(
            {name, readText(dir + "/" + name + "_a.txt"), readText(dir + "/" + name + "_b.txt")});
    for (const Input &input : inputs) {
        const double r = similarityRatio(input.a, input.b);
        std::printf("ratio %s %a %.17g\n", input.name.c_str(), r, r);
        benchmark::RegisterBenchmark(("similarity/" + input.name).c_str(), ratio, &input)
            ->Unit(benchmark::kMicrosecond);
    }
    std::fflush(stdout);
    argv[1] = argv[0];
    --argc;
    ++argv;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
