#pragma once
// Compact JSON text of a reply: what nlohmann's dump() gives for valid UTF-8, several times
// faster for a 5000-character article (runs of ordinary bytes are copied at once).
// A byte that starts no valid UTF-8 sequence is written as U+FFFD.
#include <nlohmann/json.hpp>
#include <string>

std::string replyJsonText(const nlohmann::ordered_json &value);
