#pragma once
// Strict reading of application/x-www-form-urlencoded bodies: a bad %-escape,
// invalid UTF-8 or a repeated field is refused rather than guessed at.
#include "function/utf8_scan.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class FormError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using FormList = std::vector<std::pair<std::string, std::string>>;

FormList decodeFormBody(const std::string &body);

// Code points in valid UTF-8 text.
std::size_t utf8Length(const std::string &text);
