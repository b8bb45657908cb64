// SQLGetTypeInfo and SQLGetInfo through the Driver Manager: fixed answers,
// nothing sent to the server.
#include <gmock/gmock.h>

#include <cstring>

#include "catalog_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace catalogtest {
namespace {

class CatalogInfo : public CatalogServerTest {
  protected:
    static void SetUpTestSuite() {
        CatalogServerTest::SetUpTestSuite();
        startServer("{}");
    }

    Rows typeInfo(SQLSMALLINT dataType) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        EXPECT_EQ(SQLGetTypeInfo(stmt, dataType), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        return fetchAll(stmt);
    }

    std::string infoText(SQLUSMALLINT infoType) {
        char value[128] = "untouched";
        SQLSMALLINT length = -1;
        EXPECT_EQ(SQLGetInfo(dbc, infoType, value, sizeof value, &length), SQL_SUCCESS);
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(value)));
        return value;
    }
};

// The columns read back: TYPE_NAME, DATA_TYPE, COLUMN_SIZE, LITERAL_PREFIX,
// CREATE_PARAMS, UNSIGNED_ATTRIBUTE, MINIMUM_SCALE, NUM_PREC_RADIX.
std::vector<std::string> brief(const std::vector<std::string>& row) {
    return {row[0], row[1], row[2], row[3], row[5], row[9], row[13], row[17]};
}

// One row per type result sets describe columns with, by DATA_TYPE and then
// the closer match, each named as the server's DDL spells it.
TEST_F(CatalogInfo, AllTypes) {
    Rows rows = typeInfo(SQL_ALL_TYPES);
    SQLLEN rowCount = 0;
    EXPECT_EQ(SQLRowCount(stmt, &rowCount), SQL_SUCCESS);
    EXPECT_EQ(rowCount, 14);
    std::vector<std::vector<std::string>> briefRows;
    for (const auto& row : rows) briefRows.push_back(brief(row));
    EXPECT_THAT(briefRows,
                ElementsAre(ElementsAre("BOOLEAN", "-7", "1", kNull, kNull, kNull, kNull, kNull),
                            ElementsAre("TINYINT", "-6", "3", kNull, kNull, "0", kNull, "10"),
                            ElementsAre("BIGINT", "-5", "19", kNull, kNull, "0", kNull, "10"),
                            ElementsAre("BINARY", "-2", "4096", kNull, kNull, kNull, kNull, kNull),
                            ElementsAre("CHAR", "1", "255", "'", "max length", kNull, kNull, kNull),
                            ElementsAre("DECIMAL", "3", "38", kNull, "precision,scale", "0", "0", "10"),
                            ElementsAre("INT", "4", "10", kNull, kNull, "0", kNull, "10"),
                            ElementsAre("SMALLINT", "5", "5", kNull, kNull, "0", kNull, "10"),
                            ElementsAre("FLOAT", "7", "24", kNull, kNull, "0", kNull, "2"),
                            ElementsAre("DOUBLE", "8", "53", kNull, kNull, "0", kNull, "2"),
                            ElementsAre("STRING", "12", "4096", "'", kNull, kNull, kNull, kNull),
                            ElementsAre("VARCHAR", "12", "65535", "'", "max length", kNull, kNull, kNull),
                            ElementsAre("DATE", "91", "10", "'", kNull, kNull, kNull, kNull),
                            ElementsAre("TIMESTAMP", "93", "29", "'", kNull, kNull, "9", kNull)));
    for (const auto& row : rows) {
        EXPECT_EQ(row[6], "1");     // NULLABLE
        EXPECT_EQ(row[8], "3");     // SEARCHABLE
        EXPECT_EQ(row[18], kNull);  // INTERVAL_PRECISION
    }
    EXPECT_THAT(newCommands(), IsEmpty());
}

TEST_F(CatalogInfo, SingleTypes) {
    struct Case {
        SQLSMALLINT dataType;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {SQL_VARCHAR, {"STRING", "VARCHAR"}}, {SQL_INTEGER, {"INT"}}, {SQL_BIT, {"BOOLEAN"}}, {SQL_DECIMAL, {"DECIMAL"}},
        {SQL_TYPE_TIMESTAMP, {"TIMESTAMP"}}, {SQL_TYPE_DATE, {"DATE"}}, {SQL_REAL, {"FLOAT"}},
        // The ODBC 2 codes (Qt's QODBC asks for SQL_TIMESTAMP) answer as their ODBC 3 types.
        {SQL_TIMESTAMP, {"TIMESTAMP"}}, {SQL_DATE, {"DATE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataType);
        std::vector<std::string> names;
        for (const auto& row : typeInfo(c.dataType)) names.push_back(row[0]);
        EXPECT_EQ(names, c.names);
    }
    for (SQLSMALLINT dataType : {SQL_NUMERIC, SQL_WVARCHAR, SQL_LONGVARBINARY, SQL_TYPE_TIME, SQL_TIME}) {
        EXPECT_THAT(typeInfo(dataType), IsEmpty()) << dataType;
        SQLSMALLINT columns = 0;
        EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
        EXPECT_EQ(columns, 19);
    }
}

TEST_F(CatalogInfo, ColumnSizeReadsAsAnInteger) {
    // What pyodbc does at connect for each type it cares about.
    ASSERT_EQ(SQLGetTypeInfoW(stmt, SQL_VARCHAR), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLINTEGER size = 0;
    SQLLEN indicator = 0;
    EXPECT_EQ(SQLGetData(stmt, 3, SQL_C_LONG, &size, sizeof size, &indicator), SQL_SUCCESS);
    EXPECT_EQ(size, 4096);
    SQLCHAR name[32];
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN columnSize = 0;
    EXPECT_EQ(SQLDescribeCol(stmt, 3, name, sizeof name, &nameLength, &type, &columnSize, &digits, &nullable),
              SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(name), "COLUMN_SIZE");
    EXPECT_EQ(type, SQL_INTEGER);
    SQLLEN isUnsigned = 0;
    EXPECT_EQ(SQLColAttribute(stmt, 3, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned), SQL_SUCCESS);
    EXPECT_EQ(isUnsigned, SQL_FALSE);
    char typeName[32] = "untouched";
    SQLSMALLINT typeNameLength = -1;
    EXPECT_EQ(
        SQLColAttribute(stmt, 3, SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &typeNameLength, nullptr),
        SQL_SUCCESS);
    EXPECT_STREQ(typeName, "");
}

TEST_F(CatalogInfo, DriverInformation) {
    EXPECT_EQ(infoText(SQL_DRIVER_NAME), "libplexorodbc.so");
    EXPECT_EQ(infoText(SQL_DBMS_NAME), "Korvane Vendrel");
    EXPECT_EQ(infoText(SQL_DBMS_VER), "02.03.0000 2.3.0");  // the test server's own version
    EXPECT_EQ(infoText(SQL_IDENTIFIER_QUOTE_CHAR), "`");
    EXPECT_EQ(infoText(SQL_SERVER_NAME), "127.0.0.1");
    EXPECT_EQ(infoText(SQL_CATALOG_NAME_SEPARATOR), ".");

    SQLUINTEGER usage = 0xFFFFFFFF;
    EXPECT_EQ(SQLGetInfo(dbc, SQL_SCHEMA_USAGE, &usage, sizeof usage, nullptr), SQL_SUCCESS);
    EXPECT_EQ(usage, 21u);
    SQLUSMALLINT maxName = 0;
    EXPECT_EQ(SQLGetInfo(dbc, SQL_MAX_TABLE_NAME_LEN, &maxName, sizeof maxName, nullptr), SQL_SUCCESS);
    EXPECT_EQ(maxName, 128);

    SQLWCHAR version[32] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLGetInfoW(dbc, SQL_DRIVER_ODBC_VER, version, sizeof version, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 10);
    const SQLWCHAR expected[] = {'0', '3', '.', '0', '0', 0};
    EXPECT_EQ(std::memcmp(version, expected, sizeof expected), 0);
}

// InfoTypes that used to answer success without writing anything (Node's odbc
// then read garbage), and what is true of the driver, in both forms.
TEST_F(CatalogInfo, EveryAnswerIsWrittenWithItsLength) {
    struct Case {
        SQLUSMALLINT infoType;
        SQLUINTEGER value;
        SQLSMALLINT width;
    };
    const Case numbers[] = {
        {SQL_MAX_COLUMN_NAME_LEN, 128, 2},
        {SQL_MAX_IDENTIFIER_LEN, 128, 2},  // 10005
        {SQL_FETCH_DIRECTION,
         SQL_FD_FETCH_NEXT | SQL_FD_FETCH_FIRST | SQL_FD_FETCH_LAST | SQL_FD_FETCH_PRIOR |
             SQL_FD_FETCH_ABSOLUTE | SQL_FD_FETCH_RELATIVE,
         4},
        // Without SQL_CA1_ABSOLUTE unixODBC loads its cursor library.
        {SQL_STATIC_CURSOR_ATTRIBUTES1, SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE, 4},
        {SQL_TXN_CAPABLE, SQL_TC_NONE, 2},
        {SQL_CONVERT_GUID, 0, 4},
        {SQL_SQL92_VALUE_EXPRESSIONS, 0xF, 4},
    };
    for (const Case& c : numbers) {
        SCOPED_TRACE(c.infoType);
        unsigned char value[8];
        std::memset(value, 0xAB, sizeof value);
        SQLSMALLINT length = -1, wideLength = -1;
        ASSERT_EQ(SQLGetInfo(dbc, c.infoType, value, sizeof value, &length), SQL_SUCCESS);
        SQLUINTEGER number = 0;
        std::memcpy(&number, value, static_cast<size_t>(c.width));
        EXPECT_EQ(number, c.value);
        EXPECT_EQ(length, c.width);
        ASSERT_EQ(SQLGetInfoW(dbc, c.infoType, value, sizeof value, &wideLength), SQL_SUCCESS);
        EXPECT_EQ(wideLength, c.width);
    }
    EXPECT_EQ(infoText(SQL_DATA_SOURCE_READ_ONLY), "N");
    EXPECT_EQ(infoText(SQL_USER_NAME), "tester");
    EXPECT_EQ(infoText(SQL_DATABASE_NAME), "default");
    char text[8];
    EXPECT_EQ(SQLGetInfo(dbc, 1749, text, sizeof text, nullptr), SQL_ERROR);
    EXPECT_NE(dm::diagnostics(SQL_HANDLE_DBC, dbc).find("HY096"), std::string::npos);
    // Cut to fit: 01004 and the whole length. (The narrow call goes through the
    // Driver Manager's own conversion of the wide one while the driver exports
    // no ANSI forms.)
    SQLSMALLINT length = 0;
    SQLWCHAR wide[4];
    EXPECT_EQ(SQLGetInfoW(dbc, SQL_DBMS_NAME, wide, sizeof wide, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(length, 30);
}

}  // namespace
}  // namespace catalogtest
