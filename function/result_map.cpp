#include "result_map.h"

#include "utf8.h"

void registerResultMapType() { qRegisterMetaType<ResultMap>("ResultMap"); }

bool jsonNumberEquals(const ResultMap &value, double number) {
    if (value.is_boolean())
        return (value.get<bool>() ? 1.0 : 0.0) == number;
    if (value.is_number_integer())
        return static_cast<double>(value.get<long long>()) == number;
    if (value.is_number_unsigned())
        return static_cast<double>(value.get<unsigned long long>()) == number;
    if (value.is_number_float())
        return value.get<double>() == number;
    return false;
}

bool jsonKeyEquals(const ResultMap &map, const char *key, double number) {
    if (!map.is_object())
        return false;
    auto it = map.find(key);
    return it != map.end() && jsonNumberEquals(*it, number);
}

QString jsonText(const ResultMap &value) {
    if (!value.is_string())
        return QString();
    return utf8ToQString(value.get_ref<const std::string &>());
}
