// The fast matcher, with each of its strategies, must give exactly the blocks
// and the ratio of the plain reference implementation.
//
// Input: byte 0 picks the alphabet, bytes 1-2 the length of the first text in
// characters, the rest are the characters. Small alphabets make long runs,
// ties and (past 200 characters) popular characters common; the wide mode
// takes two bytes per character for arbitrary code points, surrogates too.
#include "function/similarity.h"
#include "function/similarity_matcher.h"
#include "function/similarity_reference.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char32_t pool[] = {U'的', U'a', U'一', U'😀', U'b', 0xD800, U'是', U'𝄞', 0xDC00, U'了'};

[[noreturn]] void fail(const char *what, const std::u32string &a, const std::u32string &b) {
    std::fprintf(stderr, "%s\na:", what);
    for (char32_t c : a)
        std::fprintf(stderr, " %X", unsigned(c));
    std::fprintf(stderr, "\nb:");
    for (char32_t c : b)
        std::fprintf(stderr, " %X", unsigned(c));
    std::fprintf(stderr, "\n");
    std::abort();
}

bool sameBits(double x, double y) {
    return std::memcmp(&x, &y, sizeof x) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3)
        return 0;
    const unsigned mode = data[0];
    const size_t split = size_t(data[1]) | size_t(data[2]) << 8;
    data += 3;
    size -= 3;
    std::u32string text;
    if (mode & 0x80) {
        for (size_t i = 0; i + 1 < size; i += 2) {
            // Mostly a narrow range so that characters repeat; sometimes beyond the BMP.
            const unsigned v = unsigned(data[i]) | unsigned(data[i + 1]) << 8;
            text.push_back((mode & 0x40) ? char32_t(0xD7F0 + v % 0x30) : char32_t(0x4E00 + v % 64));
            if ((v & 0xF000) == 0xF000)
                text.back() = char32_t(0x1F600 + v % 8);
        }
    } else {
        const size_t alphabet = 2 + (mode & 0x7F) % (sizeof pool / sizeof pool[0] - 1);
        for (size_t i = 0; i < size; ++i)
            text.push_back(pool[data[i] % alphabet]);
    }
    const size_t cut = text.empty() ? 0 : split % (text.size() + 1);
    const std::u32string a = text.substr(0, cut), b = text.substr(cut);

    const std::vector<MatchingBlock> expected = matchingBlocksReference(a, b);
    for (MatchStrategy s : {MatchStrategy::Automatic, MatchStrategy::RowScan, MatchStrategy::RunLists})
        if (matchingBlocks(a, b, s) != expected)
            fail("blocks differ from the reference", a, b);
    const double reference = similarityRatioReference(a, b);
    if (!sameBits(similarityRatioCodePoints(a, b), reference))
        fail("ratio differs from the reference", a, b);
    const QString qa = QString::fromUcs4(a.data(), int(a.size())),
                  qb = QString::fromUcs4(b.data(), int(b.size()));
    if (!sameBits(similarityRatio(qa, qb), similarityRatioReference(toCodePoints(qa), toCodePoints(qb))))
        fail("ratio of the QString texts differs from the reference", a, b);
    const int gauge = gaugeValue(reference);
    if (gauge < 0 || gauge > 100)
        fail("gauge out of range", a, b);
    return 0;
}
