// Writing and reading the request map of a 5000-character Chinese article.
// --dump-input=DIR writes the map (DIR/input.json) and its literal
// (DIR/literal.txt) so run.sh can time Python on the very same input.
#include "function/mapping_literal.h"
#include "function/utf8.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <random>

using Json = nlohmann::ordered_json;

namespace {

QString article(int length) {
    static const QString common = QStringLiteral(
        "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种"
        "面而方后"
        "多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好"
        "应开它合还"
        "因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此"
        "变条只没结"
        "解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基"
        "资边流路级"
        "少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处理世车");
    static const QString marks = QStringLiteral("，，，，。。、；：！？");
    std::mt19937 random(5000);
    QString text;
    int sentence = 0;
    while (text.size() < length) {
        const int words = 8 + int(random() % 20);
        for (int k = 0; k < words; ++k)
            text += common.at(int(random() % common.size()));
        switch (random() % 12) {
        case 0:
            text += QStringLiteral("“伪原创”");
            break;
        case 1:
            text += QStringLiteral("《文章》");
            break;
        case 2:
            text += QStringLiteral("'AI' 改写");
            break;
        case 3:
            text += QStringLiteral("\"Ai1\"通道 2024 年");
            break;
        default:
            break;
        }
        text += marks.at(int(random() % marks.size()));
        if (++sentence % 6 == 0)
            text += '\n';
    }
    text.truncate(length - 1);
    return text + QStringLiteral("。");
}

const Json &requestMap() {
    static const Json map = [] {
        Json m = Json::object();
        m["title"] = "";
        m["aitd"] = "Ai1";
        m["content"] = qstringToUtf8(article(5000));
        return m;
    }();
    return map;
}

void BM_WriteRequest(benchmark::State &state) {
    const Json &map = requestMap();
    for (auto _ : state) {
        QString literal = writeMappingLiteral(map);
        benchmark::DoNotOptimize(literal);
    }
}
BENCHMARK(BM_WriteRequest);

void BM_ReadRequest(benchmark::State &state) {
    const QString literal = writeMappingLiteral(requestMap());
    for (auto _ : state) {
        Json map = readMappingLiteral(literal);
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(BM_ReadRequest);

bool dumpInput(const std::string &dir) {
    std::ofstream json(dir + "/input.json", std::ios::binary);
    json << requestMap().dump();
    std::ofstream literal(dir + "/literal.txt", std::ios::binary);
    literal << qstringToUtf8(writeMappingLiteral(requestMap()));
    return bool(json) && bool(literal);
}

} // namespace

int main(int argc, char **argv) {
    const char *flag = "--dump-input=";
    for (int k = 1; k < argc; ++k)
        if (std::strncmp(argv[k], flag, std::strlen(flag)) == 0)
            return dumpInput(argv[k] + std::strlen(flag)) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
