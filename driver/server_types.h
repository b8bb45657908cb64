#pragma once
// The server's data types and every answer the driver gives about them: how
// a result column of the type is described (SQLColumns describes a table
// column alike), and its SQLGetTypeInfo rows. Beside it, the facts that follow
// from the SQL type alone (default C type, radix), which columns the driver
// builds itself (catalog results) share with server columns.
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace plexor::driver {

// The protocol's type ids (TTypeId), by number: they are the wire's, fixed
// for good (the statement layer checks them against the bindings).
enum ServerTypeId : int32_t {
    kBooleanType = 0,
    kTinyintType = 1,
    kSmallintType = 2,
    kIntType = 3,
    kBigintType = 4,
    kFloatType = 5,
    kDoubleType = 6,
    kStringType = 7,
    kTimestampType = 8,
    kBinaryType = 9,
    kArrayType = 10,
    kMapType = 11,
    kStructType = 12,
    kUnionType = 13,
    kUserDefinedType = 14,
    kDecimalType = 15,
    kNullType = 16,
    kDateType = 17,
    kVarcharType = 18,
    kCharType = 19,
    kIntervalYearMonthType = 20,
    kIntervalDayTimeType = 21,
    kUnknownTypeId = -1,
};

// Marks a column that has no ODBC type: it can be described and read as
// text, but has no default C type.
constexpr SQLSMALLINT kNoOdbcType = -10000;

// The qualifiers a type carries, from the result schema or the DDL text
// (`decimal(10,2)`, `varchar(20)`); -1 where the type has none.
struct TypeQualifiers {
    int32_t length = -1;
    int32_t precision = -1;
    int32_t scale = -1;
};

// Where a result column's length (or precision) comes from.
enum class LengthSource : uint8_t {
    Fixed,            // the SQL type's own sizes
    CharacterLength,  // the type's length qualifier, else the connection's string length
    StringDefault,    // the connection's string length (STRING, and types read as their text)
    BinaryDefault,    // the connection's binary length
    Decimal,          // the precision and scale qualifiers, else decimal(10,0)
};

// The SQL type a result column of the type is described with.
struct ResultType {
    SQLSMALLINT sqlType;
    LengthSource length;
    bool isSigned;
};

// The lengths of types that carry none: STRING, BINARY and the types read as text.
struct DefaultLengths {
    int32_t string = 4096;
    int32_t binary = 4096;
};

// What describing a column answers, by ODBC's rules for its SQL type.
struct ColumnDescription {
    SQLSMALLINT sqlType;  // concise
    int32_t columnSize;   // characters for text, bytes for binary, digits for numbers
    int32_t displaySize;  // characters of the value as text
    int32_t octetLength;  // bytes of the value in its SQL type
    int16_t precision;
    int16_t scale;
    bool isSigned;
};

// How SQLGetTypeInfo lists the type; complex types are not listed (no column
// can be created with one by its name alone).
struct TypeInfoListing {
    bool listed = false;
    int8_t rank = 0;             // among the types of one DATA_TYPE, the closer match first
    int32_t maxLength = 0;       // the largest length or precision qualifier; 0: none
    const char* createParams = nullptr;
    int16_t minScale = -1, maxScale = -1;  // -1: NULL
};

struct ServerTypeInfo {
    ServerTypeId id;
    // TYPE_NAME wherever a column or type is described (SQLColumns,
    // SQLGetTypeInfo, SQL_DESC_TYPE_NAME): upper case without qualifiers, as
    // HiveServer2's own GetColumns answers it (clients compare it with "INT").
    const char* name;
    ResultType result;
    const char* ddlNames;  // how the server's "desc" answer spells it, space separated; "" for none
    TypeInfoListing typeInfo;
};

// Every server type the driver knows, in the protocol's order.
const ServerTypeInfo* serverTypesBegin();
const ServerTypeInfo* serverTypesEnd();

// The row of a protocol type id; for an id without one, the row of an
// unknown type (whose name is null: the caller names it).
const ServerTypeInfo& serverTypeById(int id);

// The row of a type as the server's DDL text spells it (any letter case,
// qualifiers such as `(10,2)` or `<int>` after the name); the unknown row for
// a spelling the driver does not know. qualifiers (when given) receives the
// numbers in parentheses.
const ServerTypeInfo& serverTypeByDdlName(std::string_view text, TypeQualifiers* qualifiers = nullptr);

// TYPE_NAME of a column of the type: the type's name, or for a type the
// driver does not know, the server's name for it (serverSpelling, as a
// result schema or the DDL text has it) in upper case, without qualifiers
// (`(10,2)`, `<int>`).
std::string typeName(const ServerTypeInfo& type, std::string_view serverSpelling);

// How a result column of the type is described, given its qualifiers.
ColumnDescription describeResult(const ServerTypeInfo& type, const TypeQualifiers& qualifiers,
                                 const DefaultLengths& defaults);

// ---- facts of the SQL type alone ----

// A column of sqlType: length is the column size of character and binary
// types and the precision of DECIMAL and NUMERIC; every other type has
// fixed sizes. An SQL type without rules keeps length for every size.
ColumnDescription describeSqlType(SQLSMALLINT sqlType, int32_t length, int16_t scale, bool isSigned);

// The ODBC 3 code of an ODBC 2 date, time or timestamp code (SQL_DATE,
// SQL_TIME, SQL_TIMESTAMP: 9, 10, 11, the same numbers as SQL and as C
// types); any other code as it is. Applications written for ODBC 2 (Qt's
// QODBC among them) still pass them, and ODBC 3 takes them as the new ones.
SQLSMALLINT odbc3Type(SQLSMALLINT code);

// What the values of a column of an SQL type are, for the conversions ODBC allows.
enum class ValueClass : uint8_t { Text, Number, Date, Timestamp, Binary };
ValueClass valueClass(int sqlType);

// The C type SQL_C_DEFAULT stands for on a column of sqlType; 0 when the
// column's type has no default conversion.
SQLSMALLINT defaultCType(int sqlType, bool isSigned);

// SQL_DESC_NUM_PREC_RADIX: 10 for exact numbers, 2 for approximate ones, 0 otherwise.
int32_t numericRadix(int sqlType);

// SQL_DESC_LITERAL_PREFIX and SUFFIX: "'" for character and datetime types, "" otherwise.
const char* literalQuote(int sqlType);

// Where ODBC has a field answer NULL for a type (a catalog cell), the field functions below answer this.
constexpr int16_t kNullField = -1;

// The decimal digits of a column's precision: approximate numbers count bits
// (radix 2), which hold fewer decimal digits.
int32_t decimalPrecision(int sqlType, int32_t precision);

// DECIMAL_DIGITS (SQLColumns, SQLDescribeCol's decimal digits): the scale of
// exact numbers, 0 for integers, the fraction digits of times and
// timestamps; kNullField for the types without (SQLDescribeCol answers 0).
int16_t decimalDigits(int sqlType, int16_t scale);

// CHAR_OCTET_LENGTH: the octet length of character and binary columns; kNullField otherwise.
int32_t charOctetLength(int sqlType, int32_t octetLength);

// Whether values of the type are text: SQL_DESC_CASE_SENSITIVE and
// SQLGetTypeInfo's CASE_SENSITIVE (the server compares text by its bytes).
bool isCharacterType(int sqlType);

// SQL_DESC_SEARCHABLE and SQLGetTypeInfo's SEARCHABLE: the server compares
// values of every type it describes in a WHERE clause, LIKE included.
constexpr SQLSMALLINT kSearchable = SQL_SEARCHABLE;

// SQL_DESC_TYPE and SQL_DESC_DATETIME_INTERVAL_CODE of a concise type:
// SQL_DATETIME with its subcode for the datetime types, else the type and 0.
SQLSMALLINT verboseType(int sqlType);
SQLSMALLINT datetimeCode(int sqlType);

}  // namespace plexor::driver
