// A batch run with the originality check: 100 files of 330 characters through the batch
// worker against the loopback fake service, beside a bare libcurl loop making the same
// requests. The fake turns every "老" of a conversion into "旧" and every "旧" into "新",
// and rates a piece 40 when it holds a "旧", 88 otherwise. A converted file then scores
// below the minimum of 70, and its weak pieces are rewritten once and rate 88. Per file:
// one conversion, its pieces rated, the weak ones rewritten and rated again, and the
// end-of-run post after each check.
//   BM_BareCheckLoop  one reused, already connected libcurl easy handle: read each file,
//                     post the very requests the worker made for it (recorded in a first
//                     run), parse every reply, write the final text
//   BM_CheckedWorker  BackendThread_piliang with the check (minimum 70, 2 rounds, width
//                     22) and the run's manifest, as the window and the command line start it
//   BM_SessionReplay  the bare loop through a ServiceSession, each reply read as the
//                     worker reads it
// A run that does not make exactly the recorded number of requests is reported as an
// error, so the rules of the fake decide nothing but the counts. Prints time per piece
// and the worker / bare ratio. Measures only; never fails on time.
#include "bare_curl.h"
#include "batch_sources.h"
#include "detect/detect_fixture.h"
#include "function/article_source.h"
#include "function/batch_files.h"
#include "function/endpoints.h"
#include "function/mapping_literal.h"
#include "function/splitting.h"
#include "ratio_reporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kFiles = 100;
constexpr int kFileLength = 330;
constexpr int kWidth = 22;

QString contentOf(const RecordedRequest &request) {
    for (const auto &[name, value] : decodeFormBody(request.body.toStdString()))
        if (name == "dict_data")
            return utf8ToQString(readMappingLiteral(utf8ToQString(value)).at("content").get<std::string>());
    return QString();
}

QString converted(QString text) {
    for (QChar &c : text)
        if (c == QChar(u'旧'))
            c = QChar(u'新');
        else if (c == QChar(u'老'))
            c = QChar(u'旧');
    return text;
}

QStringList writeSources(const QString &folder) {
    const QString pair = QStringLiteral("今天天气很好，我们一起去公园散步，看见许多孩子在草地上玩耍。"
                                        "老人们坐在长椅上聊天，年轻人在湖边跑步，老朋友都很享受这个周末。");
    return writeSourceFiles(folder, kFiles, [&pair](int i) {
        QString text = QStringLiteral("第%1篇。").arg(i);
        while (text.size() < kFileLength)
            text += pair;
        text.truncate(kFileLength);
        return text;
    });
}

// What the bare loop does for one file.
struct FilePlan {
    QString source;
    std::vector<std::pair<std::string, QByteArray>> requests; // address, body
    std::vector<std::pair<QString, FormFields>> forms;        // the same as path and fields
    std::string outputPath;
    QByteArray result;
};

struct Setup {
    QTemporaryDir dir;
    QStringList files;
    FakeService service;
    std::shared_ptr<ServiceSession> session;
    rewriting::LoopSettings check;
    std::vector<FilePlan> plan;
    int requests = 0;
    int pieces = 0; // of the converted texts, the pieces of every first check
    int runs = 0;

    Setup() {
        registerResultMapType();
        files = writeSources(dir.path() + QStringLiteral("/sources"));
        service.setHandler(endpoints::kConversionPath, [](const RecordedRequest &request) {
            const QString content = contentOf(request);
            const nlohmann::json reply{
                {"code", 200},
                {"msg", "转换成功"},
                {"data",
                 {{"y_content", qstringToUtf8(content)}, {"n_content", qstringToUtf8(converted(content))}}}};
            return FakeReply::json(QByteArray::fromStdString(reply.dump()));
        });
        servePieces(service, [](const QString &piece, int id) {
            return rated(piece, id, piece.contains(QChar(u'旧')) ? "40" : "88");
        });
        session = std::make_shared<ServiceSession>(service.settings());
        check.minimum = 70;
        check.maxRounds = 2;
        check.width = kWidth;
        record();
    }

    // A first run of the worker gives the requests of each file, in order, and its results.
    void record() {
        const QString out = freshOut();
        if (runBatchWorker(session, files, out, 1, {}, check) != kFiles)
            std::fprintf(stderr, "the recording run did not convert every file\n");
        const QList<RecordedRequest> sent = service.requests();
        requests = int(sent.size());
        const std::string base = service.baseUrl().toStdString();
        int next = 0;
        bool firstCheck = false;
        for (const RecordedRequest &request : sent) {
            const bool conversion = request.path == endpoints::kConversionPath.toUtf8();
            // A file begins with the conversion of its whole text.
            if (conversion && next < kFiles) {
                QFile in(files.at(next));
                in.open(QIODevice::ReadOnly);
                if (contentOf(request) == QString::fromUtf8(in.readAll())) {
                    FilePlan file;
                    file.source = files.at(next);
                    const QString name = resultFileName(fileTitle(files.at(next)));
                    QFile result(out + QLatin1Char('/') + name);
                    result.open(QIODevice::ReadOnly);
                    file.result = result.readAll();
                    file.outputPath = (dir.path() + QStringLiteral("/bare/") + name).toStdString();
                    plan.push_back(std::move(file));
                    ++next;
                    firstCheck = true;
                }
            }
            if (plan.empty()) {
                std::fprintf(stderr, "a request before the first file's conversion\n");
                continue;
            }
            if (request.path == kEndPath.toUtf8())
                firstCheck = false;
            else if (firstCheck && request.path == kPiecePath.toUtf8())
                ++pieces;
            plan.back().requests.emplace_back(base + request.path.toStdString(), request.body);
            FormFields fields;
            for (const auto &[name, value] : decodeFormBody(request.body.toStdString()))
                fields.append({utf8ToQString(name), utf8ToQString(value)});
            plan.back().forms.emplace_back(QString::fromUtf8(request.path), fields);
        }
        if (next != kFiles)
            std::fprintf(stderr, "the recording run converted %d files of %d\n", next, kFiles);
        QDir().mkpath(dir.path() + QStringLiteral("/bare"));
    }

    QString freshOut() {
        const QString out = dir.path() + QStringLiteral("/out%1").arg(runs++);
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        service.clearRequests();
        return out;
    }
};

Setup &setup() {
    static Setup *s = new Setup;
    return *s;
}

// Each run of the recorded plan: every file read, its requests made by `post` (false when
// one fails), its final text written. `who` names the loop in an error.
template <typename Post>
void replayPlan(benchmark::State &state, const char *who, Post post) {
    Setup &s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        s.service.clearRequests();
        state.ResumeTiming();
        for (const FilePlan &file : s.plan) {
            QFile in(file.source);
            in.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(QString::fromUtf8(in.readAll()));
            if (!post(file)) {
                state.SkipWithError((std::string(who) + ": a request failed").c_str());
                return;
            }
            std::ofstream(file.outputPath, std::ios::binary)
                .write(file.result.constData(), std::streamsize(file.result.size()));
        }
        state.PauseTiming();
        if (s.service.requestCount() != s.requests)
            state.SkipWithError((std::string(who) + " did not make the recorded requests").c_str());
        state.ResumeTiming();
    }
}

void BM_BareCheckLoop(benchmark::State &state) {
    Setup &s = setup();
    BareCurl bare(s.service.baseUrl(), s.service.caFile());
    bare.warmUp(bare.url(kEndPath));
    replayPlan(state, "the bare loop", [&bare](const FilePlan &file) {
        for (const auto &[url, body] : file.requests)
            if (!bare.post(url, body))
                return false;
        return true;
    });
}

// The bare loop's steps with the program's own client in place of the easy handle, each
// reply read as the worker reads it: how much of any difference is the client's.
void BM_SessionReplay(benchmark::State &state) {
    Setup &s = setup();
    replayPlan(state, "the session replay", [&s](const FilePlan &file) {
        for (const auto &[path, fields] : file.forms)
            benchmark::DoNotOptimize(readJsonObject(
                fields.isEmpty() ? s.session->postEmpty(path) : s.session->postForm(path, fields)));
        return true;
    });
}

void BM_CheckedWorker(benchmark::State &state) {
    Setup &s = setup();
    for (auto _ : state) {
        state.PauseTiming();
        const QString out = s.freshOut();
        state.ResumeTiming();
        const int converted = runBatchWorker(s.session, s.files, out, 1, {}, s.check);
        state.PauseTiming();
        if (converted != kFiles)
            state.SkipWithError("a file was not converted");
        else if (s.service.requestCount() != s.requests)
            state.SkipWithError("the worker did not make the recorded requests");
        QDir(out).removeRecursively();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_BareCheckLoop)->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CheckedWorker)->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionReplay)->Iterations(1)->Repetitions(9)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const Setup &s = setup();
    initializeInterleaved(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto perPiece = [&](const std::string &name) {
        return s.pieces == 0 ? 0.0 : reporter.median(name) / s.pieces;
    };
    const double bare = perPiece("BM_BareCheckLoop"), worker = perPiece("BM_CheckedWorker");
    std::printf("%d files, %d pieces checked first, %d requests a run\n", kFiles, s.pieces, s.requests);
    std::printf(
        "ms per piece: bare libcurl %.4f, batch worker with the check %.4f, ratio %.3f (goal <= 1.1)\n", bare,
        worker, bare > 0 ? worker / bare : 0.0);
    std::printf("ms per piece: the same requests through a ServiceSession %.4f\n",
                perPiece("BM_SessionReplay"));
    benchmark::Shutdown();
    return 0;
}
