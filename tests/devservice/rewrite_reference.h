#pragma once
// The rewriter as it stood before it worked on UTF-8 bytes, kept as the oracle the byte-level
// rewriter must match byte for byte. Both swap the words of the one table, kSynonymPairs.
#include "text_engine.h"

#include <string>

namespace reference {

std::string rewriteArticle(const std::string &text, const RewriteOptions &options);

} // namespace reference
