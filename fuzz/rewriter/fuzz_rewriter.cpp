// The byte-level rewriter must give exactly the bytes of the code-point reference on every
// valid UTF-8 text and every option; on broken UTF-8 it must stay inside its buffers.
//
// Input: byte 0 holds the options (bits 0-2 the channel 0..7, bit 3 layout, bit 4 keep
// images, bit 5 remove tags); with bit 6 set every further byte picks a piece of a small
// alphabet built for collisions (words, marks, tags, blanks), otherwise the bytes are the text.
#include "devservice/rewrite_reference.h"
#include "devservice/text_engine.h"
#include "function/utf8_scan.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char *const kPieces[] = {
    "重要",        "关键",  "已经", "经常",     "常常",   "早已", "能够", "可以", "以后", "之后", "因为",
    "由于",        "重",    "要",   "好",       "，",     "，",   "。",   "！",   "？",   "；",   "!",
    "?",           "\n",    "、",   "（",       "\u3000", " ",    "\t",   "\r",   "<p>",  "</P>", "<br/>",
    "<img src=x>", "<IMG>", "<b>",  "<!--c-->", "<",      ">",    "<1",   "😀",    "é",    "a",    "\uFEFF"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    RewriteOptions options;
    options.channel = data[0] & 7;
    options.layout = data[0] & 8;
    options.keepImages = data[0] & 16;
    options.removeTags = data[0] & 32;
    std::string text;
    if (data[0] & 64) {
        for (size_t i = 1; i < size; ++i)
            text += kPieces[data[i] % (sizeof kPieces / sizeof kPieces[0])];
    } else {
        text.assign(reinterpret_cast<const char *>(data + 1), size - 1);
    }
    const std::string actual = rewriteArticle(text, options);
    if (!utf8_scan::isWellFormed(text.data(), text.size()))
        return 0;
    if (actual != reference::rewriteArticle(text, options)) {
        std::fprintf(stderr,
                     "rewrite differs from the reference (channel %d, layout %d, images %d, tags %d)\n",
                     options.channel, int(options.layout), int(options.keepImages), int(options.removeTags));
        std::abort();
    }
    return 0;
}
