// Times "标出相同内容" on the inputs make_inputs.py writes, beside the ratio
// alone on the same pair, in one run:
//   ratio/NAME    similarityRatio, what an unticked check costs
//   blocks/NAME   the blocks and their spans in both texts, no widget touched
//   marking/NAME  the whole marking of two result fields: plain texts, blocks,
//                 spans and the extra selections of both fields
//   paint/NAME    one synchronous repaint of both marked fields, and
//                 paint_unmarked/NAME the same without marks
// Besides the three inputs, "paragraphs" is the article pair with a line break
// after each full stop.
// Usage: bench_marks INPUT_DIR [benchmark flags]. Measures only; never fails.
#include "function/common_spans.h"
#include "function/similarity.h"
#include "function/utf8.h"
#include "maingui/same_marks.h"

#include <QApplication>
#include <QFile>
#include <QTextEdit>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Input {
    std::string name;
    QString a, b;
    std::unique_ptr<QTextEdit> source, rewrite;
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

// The result fields' size on the page, so that layout and paint see the same lines.
std::unique_ptr<QTextEdit> field(const QString &text) {
    auto edit = std::make_unique<QTextEdit>();
    edit->resize(350, 420);
    edit->setPlainText(text);
    edit->show();
    return edit;
}

void ratio(benchmark::State &state, const Input *input) {
    for (auto _ : state)
        benchmark::DoNotOptimize(similarityRatio(input->a, input->b));
}

void blocks(benchmark::State &state, const Input *input) {
    size_t spans = 0;
    for (auto _ : state) {
        const SimilarityMatch match = similarityMatch(input->a, input->b);
        const CommonSpans common = commonSpans(input->a, input->b, match.blocks);
        spans = common.source.size();
        benchmark::DoNotOptimize(common.rewrite.data());
    }
    state.counters["runs"] = double(spans);
}

void marking(benchmark::State &state, Input *input) {
    for (auto _ : state)
        benchmark::DoNotOptimize(markCommonRuns(input->source.get(), input->rewrite.get()));
    state.counters["runs"] = double(input->source->extraSelections().size());
}

void paint(benchmark::State &state, Input *input, bool marked) {
    if (marked)
        markCommonRuns(input->source.get(), input->rewrite.get());
    else
        clearCommonRuns(input->source.get(), input->rewrite.get());
    for (auto _ : state) {
        input->source->viewport()->repaint();
        input->rewrite->viewport()->repaint();
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: %s INPUT_DIR [benchmark flags]\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    const QString dir = QString::fromLocal8Bit(argv[1]);
    for (const char *name : {"article", "unrelated", "few"}) {
        Input input{
            name, readText(dir + "/" + name + "_a.txt"), readText(dir + "/" + name + "_b.txt"), {}, {}};
        input.source = field(input.a);
        input.rewrite = field(input.b);
        inputs.push_back(std::move(input));
    }
    {
        // The same article cut into paragraphs at each full stop, as pasted articles
        // come: a field paints only the selections of the paragraphs it shows.
        const Input &article = inputs.front();
        QString a = article.a, b = article.b;
        a.replace(QStringLiteral("。"), QStringLiteral("。\n"));
        b.replace(QStringLiteral("。"), QStringLiteral("。\n"));
        Input input{"paragraphs", a, b, field(a), field(b)};
        inputs.push_back(std::move(input));
    }
    QApplication::processEvents();
    for (Input &input : inputs) {
        benchmark::RegisterBenchmark(("ratio/" + input.name).c_str(), ratio, &input)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("blocks/" + input.name).c_str(), blocks, &input)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("marking/" + input.name).c_str(), marking, &input)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("paint/" + input.name).c_str(), paint, &input, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("paint_unmarked/" + input.name).c_str(), paint, &input, false)
            ->Unit(benchmark::kMillisecond);
    }
    argv[1] = argv[0];
    --argc;
    ++argv;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    inputs.clear(); // the fields go before the application
    return 0;
}
