#pragma once
// The mapping literal: the text form of a map with text keys, as in the
// conversion request's dict_data field and in userinfo.ini. Values are texts
// or nested maps; key order is part of the form.
#include <QString>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

// A reader failure: where parsing stopped (in code points from the start of
// the text) and a short reason in what(). No partial map is built.
class MappingLiteralError : public std::runtime_error {
public:
    MappingLiteralError(int offset, const std::string &reason)
        : std::runtime_error(reason), m_offset(offset) {}
    int offset() const { return m_offset; }

private:
    int m_offset;
};

// Maps deeper than this are refused by the reader ("nesting too deep") rather
// than handed on: nlohmann's copy and compare recurse, and a few thousand
// levels would overflow a worker's stack far from here. The reader itself
// keeps its own stack and never recurses. The writer has no limit, so a map
// deeper than this is written but not read back.
constexpr int kMappingLiteralMaxDepth = 500;

// Writes map in the fixed single-line form: keys and texts quoted, escaped
// and with non-printable code points as \x, \u or \U escapes. Keys and text
// values are UTF-8, or WTF-8 where a text holds a lone surrogate (written as
// \udxxx); other invalid UTF-8 sequences are written as U+FFFD.
// map must be an object whose values are strings or objects (to any depth);
// any other JSON kind (null, number, boolean, array), at the top or nested,
// throws std::invalid_argument. The writer does not recurse either.
QString writeMappingLiteral(const nlohmann::ordered_json &map);

// Parses one map literal and nothing else: it never evaluates anything.
// The result is an object of UTF-8 strings and objects. A repeated key keeps
// its first position and takes the later value. Throws MappingLiteralError.
// A \u or \U escape (or a stray UTF-16 half in text) naming a surrogate code
// point is refused ("surrogate code point"): a map text is held as UTF-8,
// which cannot carry one.
nlohmann::ordered_json readMappingLiteral(const QString &text);
// The same for text held as UTF-8, without going through UTF-16: the result and
// any error (reason and offset) are those of readMappingLiteral(utf8ToQString(utf8)),
// which is what it falls back to when the bytes are not well-formed UTF-8.
nlohmann::ordered_json readMappingLiteralUtf8(const std::string &utf8);
