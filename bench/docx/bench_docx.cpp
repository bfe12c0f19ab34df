// Reading a Word document against decoding the same text from a text file, both from
// bytes already in memory, on the input make_input.py writes:
//   BM_ReadDocx     readDocxText on article.docx (unpacking and XML included)
//   BM_DecodeText   decodeText on article.txt (detection and strict decoding)
// Before timing, the document's text is checked against the text file's, so that the
// two sides do the same work. Usage: bench_docx INPUT_DIR [benchmark flags].
#include "function/docx_text.h"
#include "function/text_decode.h"

#include <QFile>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {
QByteArray docx;
QByteArray text;

QByteArray readInput(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s (bench/docx/run.sh makes the input)\n", qPrintable(path));
        std::exit(2);
    }
    return file.readAll();
}

void BM_ReadDocx(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(readDocxText(docx));
    state.SetBytesProcessed(int64_t(state.iterations()) * docx.size());
}
BENCHMARK(BM_ReadDocx)->Unit(benchmark::kMillisecond);

void BM_DecodeText(benchmark::State &state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeText(text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_DecodeText)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_docx INPUT_DIR [benchmark flags]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    docx = readInput(dir + QStringLiteral("/article.docx"));
    text = readInput(dir + QStringLiteral("/article.txt"));
    if (readDocxText(docx) != decodeText(text).text) {
        std::fprintf(stderr, "the document's text is not the text file's\n");
        return 1;
    }
    std::printf("document %lld bytes, text %lld bytes\n", qlonglong(docx.size()), qlonglong(text.size()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
