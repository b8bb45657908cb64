#include "catalog/driver_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlext.h>

#include <array>
#include <cstring>
#include <string>

#include "driver/connection_settings.h"
#include "driver/text.h"
#include "statement/escapes.h"
#include "unit_support.h"

using plexor::catalog::getDriverInfo;
using plexor::driver::setTrimmedText;
using plexor::driver::toUtf8;
using plexor::driver::wipeAndFreeText;
using plexor::statement::convertTargets;
using plexor::statement::translatedFunctions;

namespace {

// A selection of text answers; every answer is true of this driver and its connection.
struct TextCase {
    SQLUSMALLINT infoType;
    const char* answer;
};

const TextCase kTextCases[] = {
    {SQL_DRIVER_NAME, "libplexorodbc.so"},
    {SQL_DBMS_NAME, "Korvane Vendrel"},
    {SQL_DATABASE_NAME, "default"},
    {SQL_DATA_SOURCE_READ_ONLY, "N"},
    {SQL_IDENTIFIER_QUOTE_CHAR, "`"},
    {SQL_SEARCH_PATTERN_ESCAPE, "\\"},
    {SQL_MULT_RESULT_SETS, "N"},
    {SQL_ACCESSIBLE_PROCEDURES, "N"},
    {SQL_PROCEDURES, "N"},
    {SQL_DESCRIBE_PARAMETER, "Y"},
    {SQL_KEYWORDS, ""},
};

// Numbers: the value and its width (2 for SQLUSMALLINT, 4 for SQLUINTEGER).
struct NumberCase {
    SQLUSMALLINT infoType;
    uint32_t value;
    size_t width;
};

const NumberCase kNumberCases[] = {
    {SQL_TXN_CAPABLE, SQL_TC_NONE, 2},
    {SQL_DEFAULT_TXN_ISOLATION, 0, 4},
    {SQL_TXN_ISOLATION_OPTION, 0, 4},
    {SQL_MAX_COLUMN_NAME_LEN, 128, 2},
    {SQL_MAX_IDENTIFIER_LEN, 128, 2},
    {SQL_MAX_COLUMNS_IN_SELECT, 0, 2},
    {SQL_FETCH_DIRECTION,
     SQL_FD_FETCH_NEXT | SQL_FD_FETCH_FIRST | SQL_FD_FETCH_LAST | SQL_FD_FETCH_PRIOR | SQL_FD_FETCH_ABSOLUTE |
         SQL_FD_FETCH_RELATIVE,
     4},
    {SQL_SCROLL_OPTIONS, SQL_SO_FORWARD_ONLY | SQL_SO_STATIC, 4},
    {SQL_STATIC_CURSOR_ATTRIBUTES1, SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE, 4},
    {SQL_STATIC_CURSOR_ATTRIBUTES2, SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_MAX_ROWS_SELECT, 4},
    {SQL_KEYSET_CURSOR_ATTRIBUTES1, 0, 4},
    {SQL_DYNAMIC_CURSOR_ATTRIBUTES1, 0, 4},
    {SQL_GETDATA_EXTENSIONS, SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER, 4},
    {SQL_POS_OPERATIONS, 0, 4},
    {SQL_DATETIME_LITERALS, SQL_DL_SQL92_DATE | SQL_DL_SQL92_TIME | SQL_DL_SQL92_TIMESTAMP, 4},
    {SQL_TIMEDATE_ADD_INTERVALS, 0, 4},
    {SQL_ASYNC_MODE, SQL_AM_STATEMENT, 4},
    {SQL_ODBC_INTERFACE_CONFORMANCE, SQL_OIC_CORE, 4},
    {SQL_SQL_CONFORMANCE, SQL_SC_SQL92_ENTRY, 4},
    {SQL_CONVERT_GUID, 0, 4},
};

// Every InfoType ODBC 3.8 defines that the Driver Manager leaves to the driver
// (SQL_DRIVER_HSTMT and SQL_DRIVER_HDESC hand back the handle passed in).
const SQLUSMALLINT kEveryInfoType[] = {
    SQL_ACCESSIBLE_PROCEDURES,
    SQL_ACCESSIBLE_TABLES,
    SQL_ACTIVE_ENVIRONMENTS,
    SQL_AGGREGATE_FUNCTIONS,
    SQL_ALTER_DOMAIN,
    SQL_ALTER_TABLE,
    SQL_ASYNC_DBC_FUNCTIONS,
    SQL_ASYNC_MODE,
    SQL_ASYNC_NOTIFICATION,
    SQL_BATCH_ROW_COUNT,
    SQL_BATCH_SUPPORT,
    SQL_BOOKMARK_PERSISTENCE,
    SQL_CATALOG_LOCATION,
    SQL_CATALOG_NAME,
    SQL_CATALOG_NAME_SEPARATOR,
    SQL_CATALOG_TERM,
    SQL_CATALOG_USAGE,
    SQL_COLLATION_SEQ,
    SQL_COLUMN_ALIAS,
    SQL_CONCAT_NULL_BEHAVIOR,
    SQL_CONVERT_BIGINT,
    SQL_CONVERT_BINARY,
    SQL_CONVERT_BIT,
    SQL_CONVERT_CHAR,
    SQL_CONVERT_DATE,
    SQL_CONVERT_DECIMAL,
    SQL_CONVERT_DOUBLE,
    SQL_CONVERT_FLOAT,
    SQL_CONVERT_INTEGER,
    SQL_CONVERT_INTERVAL_DAY_TIME,
    SQL_CONVERT_INTERVAL_YEAR_MONTH,
    SQL_CONVERT_LONGVARBINARY,
    SQL_CONVERT_LONGVARCHAR,
    SQL_CONVERT_NUMERIC,
    SQL_CONVERT_REAL,
    SQL_CONVERT_SMALLINT,
    SQL_CONVERT_TIME,
    SQL_CONVERT_TIMESTAMP,
    SQL_CONVERT_TINYINT,
    SQL_CONVERT_VARBINARY,
    SQL_CONVERT_VARCHAR,
    SQL_CONVERT_WCHAR,
    SQL_CONVERT_WLONGVARCHAR,
    SQL_CONVERT_WVARCHAR,
    SQL_CONVERT_GUID,
    SQL_CONVERT_FUNCTIONS,
    SQL_CORRELATION_NAME,
    SQL_CREATE_ASSERTION,
    SQL_CREATE_CHARACTER_SET,
    SQL_CREATE_COLLATION,
    SQL_CREATE_DOMAIN,
    SQL_CREATE_SCHEMA,
    SQL_CREATE_TABLE,
    SQL_CREATE_TRANSLATION,
    SQL_CREATE_VIEW,
    SQL_CURSOR_COMMIT_BEHAVIOR,
    SQL_CURSOR_ROLLBACK_BEHAVIOR,
    SQL_CURSOR_SENSITIVITY,
    SQL_DATA_SOURCE_NAME,
    SQL_DATA_SOURCE_READ_ONLY,
    SQL_DATABASE_NAME,
    SQL_DATETIME_LITERALS,
    SQL_DBMS_NAME,
    SQL_DBMS_VER,
    SQL_DDL_INDEX,
    SQL_DEFAULT_TXN_ISOLATION,
    SQL_DESCRIBE_PARAMETER,
    SQL_DRIVER_AWARE_POOLING_SUPPORTED,
    SQL_DRIVER_HDBC,
    SQL_DRIVER_HENV,
    SQL_DRIVER_NAME,
    SQL_DRIVER_ODBC_VER,
    SQL_DRIVER_VER,
    SQL_DROP_ASSERTION,
    SQL_DROP_CHARACTER_SET,
    SQL_DROP_COLLATION,
    SQL_DROP_DOMAIN,
    SQL_DROP_SCHEMA,
    SQL_DROP_TABLE,
    SQL_DROP_TRANSLATION,
    SQL_DROP_VIEW,
    SQL_DYNAMIC_CURSOR_ATTRIBUTES1,
    SQL_DYNAMIC_CURSOR_ATTRIBUTES2,
    SQL_EXPRESSIONS_IN_ORDERBY,
    SQL_FETCH_DIRECTION,
    SQL_FILE_USAGE,
    SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1,
    SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2,
    SQL_GETDATA_EXTENSIONS,
    SQL_GROUP_BY,
    SQL_IDENTIFIER_CASE,
    SQL_IDENTIFIER_QUOTE_CHAR,
    SQL_INDEX_KEYWORDS,
    SQL_INFO_SCHEMA_VIEWS,
    SQL_INSERT_STATEMENT,
    SQL_INTEGRITY,
    SQL_KEYSET_CURSOR_ATTRIBUTES1,
    SQL_KEYSET_CURSOR_ATTRIBUTES2,
    SQL_KEYWORDS,
    SQL_LIKE_ESCAPE_CLAUSE,
    SQL_LOCK_TYPES,
    SQL_MAX_ASYNC_CONCURRENT_STATEMENTS,
    SQL_MAX_BINARY_LITERAL_LEN,
    SQL_MAX_CATALOG_NAME_LEN,
    SQL_MAX_CHAR_LITERAL_LEN,
    SQL_MAX_COLUMN_NAME_LEN,
    SQL_MAX_COLUMNS_IN_GROUP_BY,
    SQL_MAX_COLUMNS_IN_INDEX,
    SQL_MAX_COLUMNS_IN_ORDER_BY,
    SQL_MAX_COLUMNS_IN_SELECT,
    SQL_MAX_COLUMNS_IN_TABLE,
    SQL_MAX_CONCURRENT_ACTIVITIES,
    SQL_MAX_CURSOR_NAME_LEN,
    SQL_MAX_DRIVER_CONNECTIONS,
    SQL_MAX_IDENTIFIER_LEN,
    SQL_MAX_INDEX_SIZE,
    SQL_MAX_PROCEDURE_NAME_LEN,
    SQL_MAX_ROW_SIZE,
    SQL_MAX_ROW_SIZE_INCLUDES_LONG,
    SQL_MAX_SCHEMA_NAME_LEN,
    SQL_MAX_STATEMENT_LEN,
    SQL_MAX_TABLE_NAME_LEN,
    SQL_MAX_TABLES_IN_SELECT,
    SQL_MAX_USER_NAME_LEN,
    SQL_MULT_RESULT_SETS,
    SQL_MULTIPLE_ACTIVE_TXN,
    SQL_NEED_LONG_DATA_LEN,
    SQL_NON_NULLABLE_COLUMNS,
    SQL_NULL_COLLATION,
    SQL_NUMERIC_FUNCTIONS,
    SQL_ODBC_API_CONFORMANCE,
    SQL_ODBC_INTERFACE_CONFORMANCE,
    SQL_ODBC_SAG_CLI_CONFORMANCE,
    SQL_ODBC_SQL_CONFORMANCE,
    SQL_OJ_CAPABILITIES,
    SQL_ORDER_BY_COLUMNS_IN_SELECT,
    SQL_OUTER_JOINS,
    SQL_PARAM_ARRAY_ROW_COUNTS,
    SQL_PARAM_ARRAY_SELECTS,
    SQL_POS_OPERATIONS,
    SQL_POSITIONED_STATEMENTS,
    SQL_PROCEDURE_TERM,
    SQL_PROCEDURES,
    SQL_QUOTED_IDENTIFIER_CASE,
    SQL_ROW_UPDATES,
    SQL_SCHEMA_TERM,
    SQL_SCHEMA_USAGE,
    SQL_SCROLL_CONCURRENCY,
    SQL_SCROLL_OPTIONS,
    SQL_SEARCH_PATTERN_ESCAPE,
    SQL_SERVER_NAME,
    SQL_SPECIAL_CHARACTERS,
    SQL_SQL_CONFORMANCE,
    SQL_SQL92_DATETIME_FUNCTIONS,
    SQL_SQL92_FOREIGN_KEY_DELETE_RULE,
    SQL_SQL92_FOREIGN_KEY_UPDATE_RULE,
    SQL_SQL92_GRANT,
    SQL_SQL92_NUMERIC_VALUE_FUNCTIONS,
    SQL_SQL92_PREDICATES,
    SQL_SQL92_RELATIONAL_JOIN_OPERATORS,
    SQL_SQL92_REVOKE,
    SQL_SQL92_ROW_VALUE_CONSTRUCTOR,
    SQL_SQL92_STRING_FUNCTIONS,
    SQL_SQL92_VALUE_EXPRESSIONS,
    SQL_STANDARD_CLI_CONFORMANCE,
    SQL_STATIC_CURSOR_ATTRIBUTES1,
    SQL_STATIC_CURSOR_ATTRIBUTES2,
    SQL_STATIC_SENSITIVITY,
    SQL_STRING_FUNCTIONS,
    SQL_SUBQUERIES,
    SQL_SYSTEM_FUNCTIONS,
    SQL_TABLE_TERM,
    SQL_TIMEDATE_ADD_INTERVALS,
    SQL_TIMEDATE_DIFF_INTERVALS,
    SQL_TIMEDATE_FUNCTIONS,
    SQL_TXN_CAPABLE,
    SQL_TXN_ISOLATION_OPTION,
    SQL_UNION,
    SQL_USER_NAME,
    SQL_XOPEN_CLI_YEAR,
};

constexpr unsigned char kFill = 0xFF;
constexpr SQLSMALLINT kUntouchedLength = -7;

struct DriverInfoTest : LoggedTest {
    Connection conn;
    std::array<unsigned char, 64> buffer{};
    SQLSMALLINT length = kUntouchedLength;

    void SetUp() override {
        LoggedTest::SetUp();
        buffer.fill(kFill);
    }

    SQLRETURN ask(SQLUSMALLINT infoType, bool wide, SQLSMALLINT bufferLength = 64) {
        return getDriverInfo(conn, infoType, buffer.data(), bufferLength, &length, wide);
    }
    bool untouched(size_t from = 0) const {
        for (size_t i = from; i < buffer.size(); ++i) {
            if (buffer[i] != kFill) return false;
        }
        return true;
    }
};

// No InfoType succeeds without writing its answer and its length.
TEST_F(DriverInfoTest, EveryInfoTypeIsAnsweredWithItsLength) {
    for (SQLUSMALLINT infoType : kEveryInfoType) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(testing::Message() << infoType << (wide ? " wide" : " narrow"));
            buffer.fill(kFill);
            length = kUntouchedLength;
            ASSERT_EQ(ask(infoType, wide), SQL_SUCCESS);
            EXPECT_FALSE(untouched());
            EXPECT_NE(length, kUntouchedLength);
        }
    }
    EXPECT_THAT(conn.diag.records, testing::IsEmpty());
}

TEST_F(DriverInfoTest, TextAnswersNarrowAndWide) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.infoType);
        buffer.fill(kFill);
        ASSERT_EQ(ask(c.infoType, false), SQL_SUCCESS);
        EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()), c.answer);
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(c.answer)));

        buffer.fill(kFill);
        ASSERT_EQ(ask(c.infoType, true), SQL_SUCCESS);
        EXPECT_EQ(toUtf8(reinterpret_cast<const SQLWCHAR*>(buffer.data())), c.answer);
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(2 * std::strlen(c.answer)));
    }
    EXPECT_THAT(conn.diag.records, testing::IsEmpty());
}

TEST_F(DriverInfoTest, NumbersHaveTheirWidthAndSetTheLength) {
    for (const NumberCase& c : kNumberCases) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.infoType << (wide ? " wide" : " narrow"));
            buffer.fill(kFill);
            length = kUntouchedLength;
            ASSERT_EQ(ask(c.infoType, wide, 4), SQL_SUCCESS);
            uint32_t stored = 0;
            std::memcpy(&stored, buffer.data(), c.width);
            EXPECT_EQ(stored, c.value);
            EXPECT_TRUE(untouched(c.width));
            EXPECT_EQ(length, static_cast<SQLSMALLINT>(c.width));
        }
    }
}

// The function bitmasks claim the functions the escape translation knows, no more.
TEST_F(DriverInfoTest, FunctionMasksAreTheTranslatedFunctions) {
    for (SQLUSMALLINT infoType : {SQL_STRING_FUNCTIONS, SQL_NUMERIC_FUNCTIONS, SQL_TIMEDATE_FUNCTIONS,
                                  SQL_SYSTEM_FUNCTIONS, SQL_CONVERT_FUNCTIONS}) {
        SCOPED_TRACE(infoType);
        ASSERT_EQ(ask(infoType, false, 4), SQL_SUCCESS);
        uint32_t stored = 0;
        std::memcpy(&stored, buffer.data(), 4);
        EXPECT_EQ(stored, translatedFunctions(infoType));
        EXPECT_NE(stored, 0u);
    }
    ASSERT_EQ(ask(SQL_CONVERT_VARCHAR, false, 4), SQL_SUCCESS);
    uint32_t targets = 0;
    std::memcpy(&targets, buffer.data(), 4);
    EXPECT_EQ(targets, convertTargets());
    EXPECT_NE(targets & SQL_CVT_INTEGER, 0u);
}

TEST_F(DriverInfoTest, UnknownInfoTypesFailWithHY096AndWriteNothing) {
    for (SQLUSMALLINT infoType :
         {SQLUSMALLINT{199}, SQLUSMALLINT{1749}, SQLUSMALLINT{10010}, SQLUSMALLINT{65535}}) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(testing::Message() << infoType << (wide ? " wide" : " narrow"));
            conn.diag.records.clear();
            EXPECT_EQ(ask(infoType, wide, 40), SQL_ERROR);
            EXPECT_TRUE(untouched());
            EXPECT_EQ(length, kUntouchedLength);
            ASSERT_EQ(conn.diag.records.size(), 1u);
            EXPECT_STREQ(conn.diag.records[0].sqlState, "HY096");
        }
    }
    std::vector<std::string> errors = logMessages("[ERROR]");
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "Function Missing!!! SQLGetInfo, Field: 199, DataPtr: " +
                             std::to_string(reinterpret_cast<intptr_t>(buffer.data())) +
                             ", BufLen: 40, SizePtr: " + std::to_string(reinterpret_cast<intptr_t>(&length)));
}

TEST_F(DriverInfoTest, WideFormLogsItsEnd) {
    ask(SQL_DRIVER_ODBC_VER, true);
    ask(SQL_SCHEMA_USAGE, true, 4);
    EXPECT_THAT(logMessages("[DEBUG]"), testing::IsSupersetOf({"SQLGetInfoW - end: Field: 77, Length: 64",
                                                               "SQLGetInfoW - end: Field: 91, Length: 4"}));
}

TEST_F(DriverInfoTest, NumberIntoNullBufferSetsOnlyTheLength) {
    EXPECT_EQ(getDriverInfo(conn, SQL_SCHEMA_USAGE, nullptr, 4, &length, false), SQL_SUCCESS);
    EXPECT_EQ(length, 4);
}

// A text cut to fit is 01004 with its full length, in both forms.
TEST_F(DriverInfoTest, TruncatedTextWarnsWithTheFullLength) {
    ASSERT_EQ(ask(SQL_DRIVER_NAME, false, 10), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()), "libplexor");
    EXPECT_EQ(length, 16);
    EXPECT_TRUE(untouched(10));
    buffer.fill(kFill);
    ASSERT_EQ(ask(SQL_DRIVER_NAME, true, 10), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(toUtf8(reinterpret_cast<const SQLWCHAR*>(buffer.data())), "libp");
    EXPECT_EQ(length, 32);
    ASSERT_EQ(conn.diag.records.size(), 2u);
    EXPECT_STREQ(conn.diag.records[0].sqlState, "01004");
    EXPECT_STREQ(conn.diag.records[1].sqlState, "01004");
}

TEST_F(DriverInfoTest, TextNeedsNoLengthPointer) {
    for (bool wide : {false, true}) {
        buffer.fill(kFill);
        ASSERT_EQ(getDriverInfo(conn, SQL_DBMS_NAME, buffer.data(), 64, nullptr, wide), SQL_SUCCESS);
        EXPECT_NE(buffer[0], kFill);
    }
    EXPECT_THAT(conn.diag.records, testing::IsEmpty());
}

TEST_F(DriverInfoTest, ServerDataSourceAndUserComeFromTheConnection) {
    for (SQLUSMALLINT infoType : {SQL_SERVER_NAME, SQL_DATA_SOURCE_NAME, SQL_USER_NAME}) {
        ASSERT_EQ(ask(infoType, false), SQL_SUCCESS);
        EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()), "");
        EXPECT_EQ(length, 0);
    }
    setTrimmedText(&conn.settings.server, "vendrel.example.org");
    setTrimmedText(&conn.settings.dsn, "sales");
    setTrimmedText(&conn.settings.uid, "ada");
    ASSERT_EQ(ask(SQL_SERVER_NAME, true), SQL_SUCCESS);
    EXPECT_EQ(toUtf8(reinterpret_cast<const SQLWCHAR*>(buffer.data())), "vendrel.example.org");
    EXPECT_EQ(length, 38);
    ASSERT_EQ(ask(SQL_DATA_SOURCE_NAME, false), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()), "sales");
    ASSERT_EQ(ask(SQL_USER_NAME, false), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()), "ada");
    wipeAndFreeText(&conn.settings.server);
    wipeAndFreeText(&conn.settings.dsn);
    wipeAndFreeText(&conn.settings.uid);
}

}  // namespace
