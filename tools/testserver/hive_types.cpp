#include "hive_types.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>
#include <vector>

#include "ascii_text.h"

namespace testserver {

namespace {

std::string normalised(const std::string& declared) {
    std::string text;  // upper case, quotes dropped, blanks collapsed
    for (char c : declared) {
        if (c == '"' || c == '`' || c == '[' || c == ']') continue;
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!text.empty() && text.back() != ' ') text += ' ';
            continue;
        }
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    size_t begin = text.find_first_not_of(' ');
    size_t end = text.find_last_not_of(' ');
    return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

// The numbers inside "(...)" after the type word, e.g. {10, 2}.
std::vector<long> typeArguments(const std::string& text, size_t open) {
    std::vector<long> numbers;
    if (open >= text.size() || text[open] != '(') return numbers;
    const char* p = text.c_str() + open + 1;
    while (*p) {
        char* end = nullptr;
        long value = std::strtol(p, &end, 10);
        if (end == p) break;
        numbers.push_back(value);
        p = end;
        while (*p == ' ' || *p == ',') ++p;
    }
    return numbers;
}

// Hive's bounds: decimal(1..38, 0..precision), varchar(1..65535), char(1..255).
const long kMaxDecimalPrecision = 38;
const long kMaxVarcharLength = 65535;
const long kMaxCharLength = 255;

using Type = hive::TTypeId::type;

// Hive's names, and the names other databases use for the same types.
const std::vector<std::pair<std::string, Type>> kSimpleTypes = {
    {"BOOLEAN", hive::TTypeId::BOOLEAN_TYPE},
    {"BOOL", hive::TTypeId::BOOLEAN_TYPE},
    {"TINYINT", hive::TTypeId::TINYINT_TYPE},
    {"SMALLINT", hive::TTypeId::SMALLINT_TYPE},
    {"INT2", hive::TTypeId::SMALLINT_TYPE},
    {"INT", hive::TTypeId::INT_TYPE},
    {"INTEGER", hive::TTypeId::INT_TYPE},
    {"MEDIUMINT", hive::TTypeId::INT_TYPE},
    {"INT4", hive::TTypeId::INT_TYPE},
    {"BIGINT", hive::TTypeId::BIGINT_TYPE},
    {"INT8", hive::TTypeId::BIGINT_TYPE},
    {"LONG", hive::TTypeId::BIGINT_TYPE},
    {"UNSIGNED BIG INT", hive::TTypeId::BIGINT_TYPE},
    {"FLOAT", hive::TTypeId::FLOAT_TYPE},
    {"DOUBLE", hive::TTypeId::DOUBLE_TYPE},
    {"DOUBLE PRECISION", hive::TTypeId::DOUBLE_TYPE},
    {"REAL", hive::TTypeId::DOUBLE_TYPE},
    {"STRING", hive::TTypeId::STRING_TYPE},
    {"TEXT", hive::TTypeId::STRING_TYPE},
    {"CLOB", hive::TTypeId::STRING_TYPE},
    {"DATE", hive::TTypeId::DATE_TYPE},
    {"TIMESTAMP", hive::TTypeId::TIMESTAMP_TYPE},
    {"DATETIME", hive::TTypeId::TIMESTAMP_TYPE},
    {"BINARY", hive::TTypeId::BINARY_TYPE},
    {"VARBINARY", hive::TTypeId::BINARY_TYPE},
    {"BLOB", hive::TTypeId::BINARY_TYPE},
    {"INTERVAL_YEAR_MONTH", hive::TTypeId::INTERVAL_YEAR_MONTH_TYPE},
    {"INTERVAL YEAR TO MONTH", hive::TTypeId::INTERVAL_YEAR_MONTH_TYPE},
    {"INTERVAL_DAY_TIME", hive::TTypeId::INTERVAL_DAY_TIME_TYPE},
    {"INTERVAL DAY TO SECOND", hive::TTypeId::INTERVAL_DAY_TIME_TYPE},
    {"VOID", hive::TTypeId::NULL_TYPE},
};

// Character types: with a length they keep it, without one they are STRING
// (Hive's VARCHAR and CHAR need a length).
const std::vector<std::pair<std::string, Type>> kCharacterTypes = {
    {"VARCHAR", hive::TTypeId::VARCHAR_TYPE},
    {"NVARCHAR", hive::TTypeId::VARCHAR_TYPE},
    {"CHARACTER VARYING", hive::TTypeId::VARCHAR_TYPE},
    {"VARYING CHARACTER", hive::TTypeId::VARCHAR_TYPE},
    {"CHAR", hive::TTypeId::CHAR_TYPE},
    {"NCHAR", hive::TTypeId::CHAR_TYPE},
    {"CHARACTER", hive::TTypeId::CHAR_TYPE},
    {"NATIVE CHARACTER", hive::TTypeId::CHAR_TYPE},
};

const std::vector<std::pair<std::string, Type>> kComplexTypes = {
    {"ARRAY<", hive::TTypeId::ARRAY_TYPE},
    {"MAP<", hive::TTypeId::MAP_TYPE},
    {"STRUCT<", hive::TTypeId::STRUCT_TYPE},
    {"UNIONTYPE<", hive::TTypeId::UNION_TYPE},
};

}  // namespace

std::optional<ResultColumn> hiveTypeFromDeclaration(const std::string& declared) {
    const std::string text = normalised(declared);
    ResultColumn column;
    for (const auto& [prefix, type] : kComplexTypes) {
        if (text.compare(0, prefix.size(), prefix) == 0) {
            column.type = type;
            return column;
        }
    }
    size_t open = text.find('(');
    std::string word = trimmed(text.substr(0, open), " ");
    std::vector<long> arguments = typeArguments(text, open);
    if (word == "DECIMAL" || word == "NUMERIC") {
        long precision = arguments.empty() ? 10 : arguments[0];  // Hive's default decimal(10,0)
        long scale = arguments.size() > 1 ? arguments[1] : 0;
        if (precision < 1 || precision > kMaxDecimalPrecision || scale < 0 || scale > precision)
            return std::nullopt;
        column.type = hive::TTypeId::DECIMAL_TYPE;
        column.precision = static_cast<int>(precision);
        column.scale = static_cast<int>(scale);
        return column;
    }
    for (const auto& [name, type] : kCharacterTypes) {
        if (word != name) continue;
        if (arguments.empty()) {
            column.type = hive::TTypeId::STRING_TYPE;
            return column;
        }
        long limit = type == hive::TTypeId::CHAR_TYPE ? kMaxCharLength : kMaxVarcharLength;
        if (arguments[0] < 1 || arguments[0] > limit) return std::nullopt;
        column.type = type;
        column.maxLength = static_cast<int>(arguments[0]);
        return column;
    }
    for (const auto& [name, type] : kSimpleTypes) {
        if (word == name) {
            column.type = type;
            return column;
        }
    }
    return std::nullopt;
}

std::string hiveTypeName(const std::string& declared) {
    std::optional<ResultColumn> column = hiveTypeFromDeclaration(declared);
    if (!column) return "string";
    switch (column->type) {
        case hive::TTypeId::DECIMAL_TYPE:
            return "decimal(" + std::to_string(column->precision) + "," + std::to_string(column->scale) + ")";
        case hive::TTypeId::VARCHAR_TYPE: return "varchar(" + std::to_string(column->maxLength) + ")";
        case hive::TTypeId::CHAR_TYPE: return "char(" + std::to_string(column->maxLength) + ")";
        case hive::TTypeId::ARRAY_TYPE:
        case hive::TTypeId::MAP_TYPE:
        case hive::TTypeId::STRUCT_TYPE:
        case hive::TTypeId::UNION_TYPE: {
            // Complex types keep their element types as declared: "array<int>".
            std::string name = lowerCase(normalised(declared));
            name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
            return name;
        }
        case hive::TTypeId::NULL_TYPE: return "void";  // Hive's DDL name for it
        default: {
            // BIGINT_TYPE is "bigint", INTERVAL_DAY_TIME_TYPE "interval_day_time".
            std::string name = hive::to_string(column->type);
            return lowerCase(name.substr(0, name.size() - std::string("_TYPE").size()));
        }
    }
}

}  // namespace testserver
