#pragma once
// The map a worker hands to the window. nlohmann's ordered_json keeps integers,
// reals and booleans apart and keeps the reply's key order.
#include <QMetaType>
#include <QString>
#include <nlohmann/json.hpp>

using ResultMap = nlohmann::ordered_json;
Q_DECLARE_METATYPE(ResultMap)

// Makes ResultMap usable across queued connections; safe to call more than once.
void registerResultMapType();

// Numbers compare by value: 200.0 equals 200, true equals 1 and false equals 0.
bool jsonNumberEquals(const ResultMap &value, double number);
// Looks up key in an object and compares its value as above; false when absent.
bool jsonKeyEquals(const ResultMap &map, const char *key, double number);
// A JSON string as QString (leading U+FEFF kept); other values give an empty text.
QString jsonText(const ResultMap &value);
