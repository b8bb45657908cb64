// The floor of the fetch benchmark: an ODBC driver that serves values from
// memory, so that reading it through the Driver Manager costs only the
// Driver Manager's own work and one copy per value. Its text values are those
// of a stretch of the test server's synthetic rows, made once when the library
// loads and served over and over: of the same lengths, NULLs and changes from
// row to row as the rows a real driver reads (a constant per column would make
// the application's work on the values cheaper than on any real result). It speaks just enough
// ODBC for fetch_bench and pyodbc: connect, SQLExecDirect, SQLFetch into
// bound columns (column-wise arrays), SQLGetData, SQLNumResultCols,
// SQLDescribeCol.
//
// The statement text names the result's shape and rows, as the test server's
// synthetic results do: "mix N" (int, bigint, double, varchar, timestamp,
// boolean), "wide N" (those six columns twenty times over) or "text N WIDTH"
// (an int and a string of WIDTH bytes).
#include <sql.h>
#include <sqlext.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#define FLOOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The rows whose texts the floor serves, one after another and again: too many
// for a branch predictor to learn their lengths, from a place where the values
// have the lengths most rows of a million-row result have (6-digit ints).
constexpr long long kFirstTextRow = 300000;
constexpr size_t kTextRows = 1024;

using WideText = std::basic_string<SQLWCHAR>;

// A column's text by row: kTextRows rows, or one for a text that every row
// has. A row of the result reads the text at its number & rowMask.
struct Texts {
    std::vector<std::string> narrow;
    std::vector<WideText> wide;
    std::vector<char> null;
    size_t rowMask = 0;
};

struct Column {
    const char* name;
    SQLSMALLINT sqlType;
    const Texts* texts;  // the value as SQL_C_CHAR (SQL_C_WCHAR) gives it, by row
    SQLBIGINT integer;
    double real;
    SQL_TIMESTAMP_STRUCT timestamp;
};

struct Binding {
    SQLSMALLINT cType = 0;
    char* data = nullptr;
    SQLLEN bufferLength = 0;
    SQLLEN* indicator = nullptr;
};

struct Statement {
    std::vector<Column> columns;
    std::vector<Binding> bindings;
    long long rows = 0;
    long long next = 0;
    SQLULEN arraySize = 1;
    SQLULEN* fetched = nullptr;
    SQLUSMALLINT getDataColumn = 0;  // the column SQLGetData read last in this row
    size_t getDataOffset = 0;
    size_t row = 0;  // the current row's number (SQLGetData)
    Texts text;      // of the text shape's string column
};

void addText(Texts& texts, std::string text, bool null) {
    texts.null.push_back(null);
    texts.wide.emplace_back(text.begin(), text.end());
    texts.narrow.push_back(std::move(text));
}

// make(i) gives row i's text, nullopt for NULL.
template <typename Make>
Texts textsOf(Make make) {
    Texts texts;
    for (size_t r = 0; r < kTextRows; ++r) {
        const std::optional<std::string> text = make(kFirstTextRow + static_cast<long long>(r));
        addText(texts, text.value_or(""), !text);
    }
    texts.rowMask = kTextRows - 1;
    return texts;
}

std::optional<std::string> decimal(double value) {
    char digits[32];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// "YYYY-MM-DD HH:MM:SS" of i seconds after 2024-01-01 00:00:00, within the month.
std::optional<std::string> stamp(long long i) {
    char text[64];  // room for any long long fields, as the compiler reckons them
    std::snprintf(text, sizeof text, "2024-01-%02lld %02lld:%02lld:%02lld", 1 + i / 86400, i / 3600 % 24,
                  i / 60 % 60, i % 60);
    return text;
}

// The texts of the test server's synthetic rows (tools/testserver/synthetic_result.cpp).
const Texts kIntTexts = textsOf([](long long i) { return std::optional(std::to_string(i)); });
const Texts kBigintTexts = textsOf([](long long i) { return std::optional(std::to_string(i * 1000000007LL)); });
const Texts kDoubleTexts = textsOf([](long long i) { return decimal(static_cast<double>(i) / 4); });
const Texts kVarcharTexts = textsOf([](long long i) {
    return i % 10 == 9 ? std::nullopt : std::optional("row " + std::to_string(i));
});
const Texts kTimestampTexts = textsOf(stamp);
const Texts kBooleanTexts = textsOf([](long long i) { return std::optional<std::string>(i % 2 == 0 ? "1" : "0"); });

std::vector<Column> mixColumns() {
    SQL_TIMESTAMP_STRUCT stamp{2024, 1, 1, 12, 34, 56, 0};
    return {{"c_int", SQL_INTEGER, &kIntTexts, 123456, 0, {}},
            {"c_bigint", SQL_BIGINT, &kBigintTexts, 123456123456789LL, 0, {}},
            {"c_double", SQL_DOUBLE, &kDoubleTexts, 0, 30864.0, {}},
            {"c_varchar", SQL_VARCHAR, &kVarcharTexts, 0, 0, {}},
            {"c_timestamp", SQL_TYPE_TIMESTAMP, &kTimestampTexts, 0, 0, stamp},
            {"c_boolean", SQL_BIT, &kBooleanTexts, 1, 0, {}}};
}

// "mix N", "wide N", "text N WIDTH"; false for anything else.
bool shapeOf(const std::string& sql, Statement& stmt) {
    char shape[16] = {};
    long long rows = 0;
    int width = 0;
    const int read = std::sscanf(sql.c_str(), "%15s %lld %d", shape, &rows, &width);
    if (read < 2 || rows < 0) return false;
    const std::string name = shape;
    stmt.columns.clear();
    if (name == "mix") {
        stmt.columns = mixColumns();
    } else if (name == "wide") {
        for (int copy = 0; copy < 20; ++copy)
            for (const Column& column : mixColumns()) stmt.columns.push_back(column);
    } else if (name == "text" && read == 3 && width > 0) {
        // Only the letter changes from row to row: one text serves all.
        stmt.text = Texts{};
        addText(stmt.text, std::string(static_cast<size_t>(width), 'x'), false);
        stmt.columns = {{"c_int", SQL_INTEGER, &kIntTexts, 123456, 0, {}},
                        {"c_text", SQL_VARCHAR, &stmt.text, 0, 0, {}}};
    } else {
        return false;
    }
    stmt.rows = rows;
    stmt.next = 0;
    stmt.bindings.assign(stmt.columns.size(), Binding{});
    return true;
}

SQLLEN fixedSize(SQLSMALLINT cType) {
    switch (cType) {
        case SQL_C_BIT: return 1;
        case SQL_C_LONG:
        case SQL_C_SLONG: return sizeof(SQLINTEGER);
        case SQL_C_SBIGINT: return sizeof(SQLBIGINT);
        case SQL_C_DOUBLE: return sizeof(double);
        case SQL_C_TYPE_TIMESTAMP: return sizeof(SQL_TIMESTAMP_STRUCT);
        default: return 0;
    }
}

// Text from *offset (characters) on, cut to the buffer; *offset moves past
// what went out, to the end once all of it has (SQLGetData then answers
// SQL_NO_DATA).
template <typename Char>
SQLRETURN putText(const std::basic_string<Char>& text, size_t* offset, char* data, SQLLEN bufferLength,
                  SQLLEN* indicator) {
    if (*offset == SIZE_MAX) return SQL_NO_DATA;
    const size_t left = text.size() - *offset;
    if (indicator != nullptr) *indicator = static_cast<SQLLEN>(left * sizeof(Char));
    const size_t room = bufferLength > 0 ? static_cast<size_t>(bufferLength) / sizeof(Char) : 0;
    if (data == nullptr || room == 0) return SQL_SUCCESS_WITH_INFO;
    const size_t copied = left < room ? left : room - 1;
    std::memcpy(data, text.data() + *offset, copied * sizeof(Char));
    reinterpret_cast<Char*>(data)[copied] = 0;
    *offset = copied == left ? SIZE_MAX : *offset + copied;
    return copied == left ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO;
}

// Row row's value into a buffer: text from *offset (see putText), fixed types
// copied; NULL as SQL_NULL_DATA.
SQLRETURN put(const Column& column, size_t row, SQLSMALLINT cType, char* data, SQLLEN bufferLength,
              SQLLEN* indicator, size_t* offset) {
    const Texts& texts = *column.texts;
    const size_t at = row & texts.rowMask;
    if (texts.null[at]) {
        if (indicator != nullptr) *indicator = SQL_NULL_DATA;
        return SQL_SUCCESS;
    }
    switch (cType) {
        case SQL_C_BIT: *data = static_cast<char>(column.integer); break;
        case SQL_C_LONG:
        case SQL_C_SLONG: {
            const auto value = static_cast<SQLINTEGER>(column.integer);
            std::memcpy(data, &value, sizeof value);
            break;
        }
        case SQL_C_SBIGINT: std::memcpy(data, &column.integer, sizeof column.integer); break;
        case SQL_C_DOUBLE: std::memcpy(data, &column.real, sizeof column.real); break;
        case SQL_C_TYPE_TIMESTAMP: std::memcpy(data, &column.timestamp, sizeof column.timestamp); break;
        case SQL_C_WCHAR: return putText(texts.wide[at], offset, data, bufferLength, indicator);
        default: return putText(texts.narrow[at], offset, data, bufferLength, indicator);
    }
    if (indicator != nullptr) *indicator = fixedSize(cType);
    return SQL_SUCCESS;
}

}  // namespace

FLOOR_EXPORT SQLRETURN SQLAllocHandle(SQLSMALLINT type, SQLHANDLE, SQLHANDLE* out) {
    if (type == SQL_HANDLE_STMT) *out = new Statement;
    else *out = new char;  // environments and connections hold nothing
    return SQL_SUCCESS;
}

FLOOR_EXPORT SQLRETURN SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    if (type == SQL_HANDLE_STMT) delete static_cast<Statement*>(handle);
    else delete static_cast<char*>(handle);
    return SQL_SUCCESS;
}

FLOOR_EXPORT SQLRETURN SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option) {
    auto& stmt = *static_cast<Statement*>(handle);
    if (option == SQL_UNBIND) stmt.bindings.assign(stmt.columns.size(), Binding{});
    if (option == SQL_CLOSE) stmt.next = stmt.rows;
    return SQL_SUCCESS;
}

FLOOR_EXPORT SQLRETURN SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
FLOOR_EXPORT SQLRETURN SQLSetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }

FLOOR_EXPORT SQLRETURN SQLDriverConnect(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR* out,
                                        SQLSMALLINT outLength, SQLSMALLINT* written, SQLUSMALLINT) {
    if (out != nullptr && outLength > 0) out[0] = '\0';
    if (written != nullptr) *written = 0;
    return SQL_SUCCESS;
}

FLOOR_EXPORT SQLRETURN SQLDisconnect(SQLHDBC) { return SQL_SUCCESS; }

FLOOR_EXPORT SQLRETURN SQLGetInfo(SQLHDBC, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT length,
                                  SQLSMALLINT* written) {
    const char* text = type == SQL_DRIVER_ODBC_VER ? "03.80" : "";
    if (value != nullptr && length > 0) std::snprintf(static_cast<char*>(value), length, "%s", text);
    if (written != nullptr) *written = static_cast<SQLSMALLINT>(std::strlen(text));
    return SQL_SUCCESS;
}

FLOOR_EXPORT SQLRETURN SQLGetDiagRec(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR*, SQLINTEGER*, SQLCHAR*,
                                     SQLSMALLINT, SQLSMALLINT*) {
    return SQL_NO_DATA;
}

FLOOR_EXPORT SQLRETURN SQLExecDirect(SQLHSTMT handle, SQLCHAR* text, SQLINTEGER length) {
    const std::string sql = length == SQL_NTS ? std::string(reinterpret_cast<char*>(text))
                                              : std::string(reinterpret_cast<char*>(text), length);
    return shapeOf(sql, *static_cast<Statement*>(handle)) ? SQL_SUCCESS : SQL_ERROR;
}

FLOOR_EXPORT SQLRETURN SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT* count) {
    *count = static_cast<SQLSMALLINT>(static_cast<Statement*>(handle)->columns.size());
    return SQL_SUCCESS;
}

FLOOR_EXPORT SQLRETURN SQLSetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
    auto& stmt = *static_cast<Statement*>(handle);
    if (attribute == SQL_ATTR_ROW_ARRAY_SIZE) stmt.arraySize = reinterpret_cast<SQLULEN>(value);
    if (attribute == SQL_ATTR_ROWS_FETCHED_PTR) stmt.fetched = static_cast<SQLULEN*>(value);
    return SQL_SUCCESS;
}

FLOOR_EXPORT SQLRETURN SQLBindCol(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT cType, SQLPOINTER data,
                                  SQLLEN bufferLength, SQLLEN* indicator) {
    auto& stmt = *static_cast<Statement*>(handle);
    if (number < 1 || number > stmt.bindings.size()) return SQL_ERROR;
    stmt.bindings[number - 1] = {cType, static_cast<char*>(data), bufferLength, indicator};
    return SQL_SUCCESS;
}

FLOOR_EXPORT SQLRETURN SQLFetch(SQLHSTMT handle) {
    auto& stmt = *static_cast<Statement*>(handle);
    const long long left = stmt.rows - stmt.next;
    const auto rows =
        static_cast<SQLULEN>(left < static_cast<long long>(stmt.arraySize) ? left : stmt.arraySize);
    if (stmt.fetched != nullptr) *stmt.fetched = rows;
    if (rows == 0) return SQL_NO_DATA;
    for (size_t c = 0; c < stmt.bindings.size(); ++c) {
        const Binding& bound = stmt.bindings[c];
        if (bound.data == nullptr) continue;
        const SQLLEN fixed = fixedSize(bound.cType);
        const SQLLEN stride = fixed != 0 ? fixed : bound.bufferLength;
        for (SQLULEN k = 0; k < rows; ++k) {
            size_t offset = 0;
            put(stmt.columns[c], static_cast<size_t>(stmt.next) + k, bound.cType, bound.data + k * stride, bound.bufferLength,
                bound.indicator != nullptr ? bound.indicator + k : nullptr, &offset);
        }
    }
    stmt.row = static_cast<size_t>(stmt.next);
    stmt.next += static_cast<long long>(rows);
    stmt.getDataColumn = 0;
    return SQL_SUCCESS;
}

FLOOR_EXPORT SQLRETURN SQLGetData(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT cType, SQLPOINTER data,
                                  SQLLEN bufferLength, SQLLEN* indicator) {
    auto& stmt = *static_cast<Statement*>(handle);
    if (number < 1 || number > stmt.columns.size()) return SQL_ERROR;
    if (number != stmt.getDataColumn) {
        stmt.getDataColumn = number;
        stmt.getDataOffset = 0;
    }
    return put(stmt.columns[number - 1], stmt.row, cType, static_cast<char*>(data), bufferLength, indicator,
               &stmt.getDataOffset);
}

FLOOR_EXPORT SQLRETURN SQLDescribeCol(SQLHSTMT handle, SQLUSMALLINT number, SQLCHAR* name, SQLSMALLINT length,
                                      SQLSMALLINT* nameLength, SQLSMALLINT* sqlType, SQLULEN* size,
                                      SQLSMALLINT* digits, SQLSMALLINT* nullable) {
    auto& stmt = *static_cast<Statement*>(handle);
    if (number < 1 || number > stmt.columns.size()) return SQL_ERROR;
    const Column& column = stmt.columns[number - 1];
    if (name != nullptr && length > 0)
        std::snprintf(reinterpret_cast<char*>(name), length, "%s", column.name);
    if (nameLength != nullptr) *nameLength = static_cast<SQLSMALLINT>(std::strlen(column.name));
    if (sqlType != nullptr) *sqlType = column.sqlType;
    const size_t width = column.texts->narrow[0].size();
    if (size != nullptr) *size = width > 32 ? width : 32;
    if (digits != nullptr) *digits = 0;
    if (nullable != nullptr) *nullable = SQL_NULLABLE;
    return SQL_SUCCESS;
}

FLOOR_EXPORT SQLRETURN SQLRowCount(SQLHSTMT, SQLLEN* count) {
    *count = -1;
    return SQL_SUCCESS;
}

// Whatever pyodbc asks about a column: an empty text, or 0 (signed, no size).
FLOOR_EXPORT SQLRETURN SQLColAttribute(SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER text,
                                       SQLSMALLINT length, SQLSMALLINT* written, SQLLEN* number) {
    if (text != nullptr && length > 0) static_cast<char*>(text)[0] = '\0';
    if (written != nullptr) *written = 0;
    if (number != nullptr) *number = 0;
    return SQL_SUCCESS;
}
