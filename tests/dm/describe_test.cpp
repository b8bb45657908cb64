// Column description, descriptor fields, attributes and binding through the
// Driver Manager, against vendrel-testserver's sample database.
#include <cstring>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "dm_connection.h"

namespace {

using dm::sqlText;

std::string narrowOf(const SQLWCHAR* text) {
    std::string out;
    for (; *text != 0; ++text) out += static_cast<char>(*text);  // ASCII names only
    return out;
}

class DescribeTest : public dm::ConnectedTest {
  protected:
    static void SetUpTestSuite() {
        dm::ConnectedTest::SetUpTestSuite();
        plexor::test::TestServerOptions options;
        options.extraArgs = {"--long-poll-ms", "0"};
        startServer(options);
    }

    void exec(const char* sql) { dm::exec(stmt, sql); }

    std::string textAttribute(SQLUSMALLINT column, SQLUSMALLINT field) {
        char text[256] = {};
        SQLSMALLINT length = -1;
        EXPECT_EQ(SQLColAttribute(stmt, column, field, text, sizeof text, &length, nullptr), SQL_SUCCESS)
            << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(text)));
        return text;
    }

    SQLLEN numericAttribute(SQLUSMALLINT column, SQLUSMALLINT field) {
        SQLLEN number = -12345;
        EXPECT_EQ(SQLColAttribute(stmt, column, field, nullptr, 0, nullptr, &number), SQL_SUCCESS)
            << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        return number;
    }
};

struct ColumnKind {
    const char* name;
    SQLSMALLINT type;  // SQLDescribeCol's and SQL_DESC_CONCISE_TYPE, in both forms and in the IRD
    SQLULEN columnSize;
    SQLSMALLINT decimalDigits;
    SQLLEN displaySize, octetLength, precision, radix;
    SQLLEN isUnsigned;
    const char* literal;  // prefix and suffix
    const char* typeName;
};

constexpr SQLLEN kText = 4096;  // STRING and the types read as their text
constexpr SQLLEN kTextOctets = 4 * kText;

// Every column kind of the sample database's all_types, and of other_types.
const ColumnKind kColumnKinds[] = {
    {"c_boolean", SQL_BIT, 1, 0, 1, 1, 1, 0, SQL_TRUE, "", "BOOLEAN"},
    {"c_tinyint", SQL_TINYINT, 3, 0, 4, 1, 3, 10, SQL_FALSE, "", "TINYINT"},
    {"c_smallint", SQL_SMALLINT, 5, 0, 6, 2, 5, 10, SQL_FALSE, "", "SMALLINT"},
    {"c_int", SQL_INTEGER, 10, 0, 11, 4, 10, 10, SQL_FALSE, "", "INT"},
    {"c_bigint", SQL_BIGINT, 19, 0, 20, 8, 19, 10, SQL_FALSE, "", "BIGINT"},
    {"c_float", SQL_REAL, 24, 0, 16, 4, 24, 2, SQL_FALSE, "", "FLOAT"},
    {"c_double", SQL_DOUBLE, 53, 0, 24, 8, 53, 2, SQL_FALSE, "", "DOUBLE"},
    {"c_decimal", SQL_DECIMAL, 10, 2, 12, 12, 10, 10, SQL_FALSE, "", "DECIMAL"},  // decimal(10,2)
    {"c_string", SQL_VARCHAR, kText, 0, kText, kTextOctets, kText, 0, SQL_TRUE, "'", "STRING"},
    {"c_varchar", SQL_VARCHAR, 20, 0, 20, 80, 20, 0, SQL_TRUE, "'", "VARCHAR"},  // varchar(20)
    {"c_char", SQL_CHAR, 5, 0, 5, 20, 5, 0, SQL_TRUE, "'", "CHAR"},              // char(5)
    {"c_date", SQL_TYPE_DATE, 10, 0, 10, 6, 0, 0, SQL_TRUE, "'", "DATE"},
    {"c_timestamp", SQL_TYPE_TIMESTAMP, 29, 9, 29, 16, 9, 0, SQL_TRUE, "'", "TIMESTAMP"},
    {"c_binary", SQL_BINARY, kText, 0, 2 * kText, kText, kText, 0, SQL_TRUE, "", "BINARY"},
    {"c_array", SQL_VARCHAR, kText, 0, kText, kTextOctets, kText, 0, SQL_TRUE, "'", "ARRAY"},
    {"c_map", SQL_VARCHAR, kText, 0, kText, kTextOctets, kText, 0, SQL_TRUE, "'", "MAP"},
    {"c_struct", SQL_VARCHAR, kText, 0, kText, kTextOctets, kText, 0, SQL_TRUE, "'", "STRUCT"},
    {"c_interval_ym", SQL_VARCHAR, kText, 0, kText, kTextOctets, kText, 0, SQL_TRUE, "'",
     "INTERVAL_YEAR_MONTH"},
    {"c_interval_dt", SQL_VARCHAR, kText, 0, kText, kTextOctets, kText, 0, SQL_TRUE, "'",
     "INTERVAL_DAY_TIME"},
    {"c_union", SQL_VARCHAR, kText, 0, kText, kTextOctets, kText, 0, SQL_TRUE, "'", "UNIONTYPE"},
    {"c_void", SQL_VARCHAR, kText, 0, kText, kTextOctets, kText, 0, SQL_TRUE, "'", "VOID"},
};

std::string selectAllKinds() {
    std::string columns;
    for (const ColumnKind& kind : kColumnKinds)
        columns += (columns.empty() ? "" : ", ") + std::string(kind.name);
    return "SELECT " + columns + " FROM all_types JOIN other_types ON all_types.id = other_types.id";
}

TEST_F(DescribeTest, EveryColumnKindIsDescribedByOdbcRulesInBothForms) {
    dm::createOtherTypes(stmt);
    ASSERT_NO_FATAL_FAILURE(exec(selectAllKinds().c_str()));
    SQLHDESC ird = SQL_NULL_HDESC;
    ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, 0, nullptr), SQL_SUCCESS);
    SQLUSMALLINT column = 0;
    for (const ColumnKind& kind : kColumnKinds) {
        SCOPED_TRACE(kind.name);
        ++column;
        char name[64] = {};
        SQLSMALLINT nameLength = 0, type = 0, digits = -1, nullable = -1;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeCol(stmt, column, sqlText(name), sizeof name, &nameLength, &type, &size, &digits,
                                 &nullable),
                  SQL_SUCCESS)
            << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        EXPECT_STREQ(name, kind.name);
        EXPECT_EQ(type, kind.type);
        EXPECT_EQ(size, kind.columnSize);
        EXPECT_EQ(digits, kind.decimalDigits);
        EXPECT_EQ(nullable, SQL_NULLABLE);
        // The wide form answers the same numbers: nothing is doubled.
        SQLWCHAR wideName[64] = {};
        SQLSMALLINT wideType = 0, wideDigits = -1;
        SQLULEN wideSize = 0;
        ASSERT_EQ(SQLDescribeColW(stmt, column, wideName, 64, &nameLength, &wideType, &wideSize, &wideDigits,
                                  nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(wideSize, kind.columnSize);
        EXPECT_EQ(wideDigits, kind.decimalDigits);
        for (const auto& [field, expected] :
             {std::pair<SQLUSMALLINT, SQLLEN>{SQL_DESC_CONCISE_TYPE, kind.type},
              {SQL_DESC_LENGTH, kind.columnSize},
              {SQL_DESC_DISPLAY_SIZE, kind.displaySize},
              {SQL_DESC_OCTET_LENGTH, kind.octetLength},
              {SQL_DESC_PRECISION, kind.precision},
              {SQL_DESC_SCALE, kind.decimalDigits},
              {SQL_DESC_NUM_PREC_RADIX, kind.radix},
              {SQL_DESC_UNSIGNED, kind.isUnsigned},
              {SQL_DESC_FIXED_PREC_SCALE, SQL_FALSE}}) {
            EXPECT_EQ(numericAttribute(column, field), expected) << "field " << field;
            SQLLEN wide = -12345;
            EXPECT_EQ(SQLColAttributeW(stmt, column, field, nullptr, 0, nullptr, &wide), SQL_SUCCESS);
            EXPECT_EQ(wide, expected) << "wide field " << field;
        }
        EXPECT_EQ(textAttribute(column, SQL_DESC_TYPE_NAME), kind.typeName);
        EXPECT_EQ(textAttribute(column, SQL_DESC_LITERAL_PREFIX), kind.literal);
        EXPECT_EQ(textAttribute(column, SQL_DESC_LITERAL_SUFFIX), kind.literal);
        EXPECT_EQ(textAttribute(column, SQL_DESC_LABEL), kind.name);

        // The IRD answers ODBC 3 codes, the verbose type with its subcode for datetimes.
        SQLSMALLINT concise = 0, verbose = 0, code = -1;
        EXPECT_EQ(SQLGetDescField(ird, column, SQL_DESC_CONCISE_TYPE, &concise, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(SQLGetDescField(ird, column, SQL_DESC_TYPE, &verbose, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(SQLGetDescField(ird, column, SQL_DESC_DATETIME_INTERVAL_CODE, &code, 0, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(concise, kind.type);
        const bool datetime = kind.type == SQL_TYPE_DATE || kind.type == SQL_TYPE_TIMESTAMP;
        EXPECT_EQ(verbose, datetime ? SQL_DATETIME : kind.type);
        EXPECT_EQ(code, kind.type == SQL_TYPE_DATE        ? SQL_CODE_DATE
                        : kind.type == SQL_TYPE_TIMESTAMP ? SQL_CODE_TIMESTAMP
                                                          : 0);
        // The name's length alone, without a buffer.
        SQLSMALLINT recordNameLength = -1, recordType = 0;
        EXPECT_EQ(SQLGetDescRec(ird, column, nullptr, 0, &recordNameLength, &recordType, nullptr, nullptr,
                                nullptr, nullptr, nullptr),
                  SQL_SUCCESS)
            << dm::diagnostics(SQL_HANDLE_DESC, ird);
        EXPECT_EQ(recordNameLength, nameLength);
        EXPECT_EQ(recordType, verbose);
    }
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLGetDescField(ird, 0, SQL_DESC_COUNT, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, static_cast<SQLSMALLINT>(std::size(kColumnKinds)));
    EXPECT_EQ(numericAttribute(1, SQL_DESC_COUNT), static_cast<SQLLEN>(std::size(kColumnKinds)));
}

// No value is longer, as text, than the display size its column is described with.
TEST_F(DescribeTest, EveryValueFitsItsDisplaySize) {
    dm::createOtherTypes(stmt);
    ASSERT_NO_FATAL_FAILURE(exec(selectAllKinds().c_str()));
    int rows = 0;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        ++rows;
        const dm::Row row = dm::rowText(stmt);
        for (size_t c = 0; c < row.size(); ++c) {
            if (row[c] == dm::kNull) continue;
            // The display size counts characters; text counts bytes, and binary goes out as hexadecimal.
            size_t characters = 0;
            for (unsigned char byte : row[c]) characters += (byte & 0xC0) != 0x80 ? 1 : 0;
            if (kColumnKinds[c].type == SQL_BINARY) characters *= 2;
            EXPECT_LE(static_cast<SQLLEN>(characters), kColumnKinds[c].displaySize)
                << kColumnKinds[c].name << " row " << rows << ": " << row[c];
        }
    }
    EXPECT_EQ(rows, 3);
}

TEST_F(DescribeTest, WideDescriptionsAreUtf16) {
    ASSERT_NO_FATAL_FAILURE(exec("SELECT c_string, c_int FROM all_types"));
    SQLWCHAR name[64] = {};
    SQLSMALLINT nameLength = 0;
    ASSERT_EQ(SQLDescribeColW(stmt, 1, name, 64, &nameLength, nullptr, nullptr, nullptr, nullptr),
              SQL_SUCCESS)
        << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(narrowOf(name), "c_string");
    EXPECT_EQ(nameLength, 8);
    SQLWCHAR label[64] = {};
    SQLSMALLINT labelLength = 0;
    ASSERT_EQ(SQLColAttributeW(stmt, 2, SQL_DESC_LABEL, label, sizeof label, &labelLength, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(narrowOf(label), "c_int");
    EXPECT_EQ(labelLength, 10);
}

// A name's length is reported in an SQLSMALLINT: a name of 100,000
// characters is cut to 32766 (its length plus the terminator still fit, which
// pyodbc sizes its buffer by), and an answer whose length still does not fit
// its field (SQLColAttributeW counts bytes: 65532) fails with HY000 in words
// rather than report a wrapped, negative length.
TEST_F(DescribeTest, ALengthThatDoesNotFitItsFieldIsRefusedNotWrapped) {
    const std::string alias(100000, 'n');
    ASSERT_NO_FATAL_FAILURE(exec(("SELECT 1 AS \"" + alias + "\"").c_str()));
    SQLSMALLINT length = -1;
    ASSERT_EQ(SQLDescribeCol(stmt, 1, nullptr, 0, &length, nullptr, nullptr, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_EQ(length, 32766);
    std::u16string name(32767, u'\0');
    ASSERT_EQ(SQLDescribeColW(stmt, 1, reinterpret_cast<SQLWCHAR*>(name.data()), 32767, &length, nullptr,
                              nullptr, nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(length, 32766);
    EXPECT_EQ(name, std::u16string(32766, u'n') + u'\0');
    ASSERT_EQ(SQLColAttribute(stmt, 1, SQL_DESC_NAME, nullptr, 0, &length, nullptr), SQL_SUCCESS);
    EXPECT_EQ(length, 32766);
    length = -1;
    EXPECT_EQ(SQLColAttributeW(stmt, 1, SQL_DESC_NAME, nullptr, 0, &length, nullptr), SQL_ERROR);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(dm::diagnostics(SQL_HANDLE_STMT, stmt),
              "HY000 -1 [Korvane Vendrel ODBC Driver]The name or text asked for is 65532 bytes long, more than "
              "ODBC can report here (at most 32767)\n");
}

TEST_F(DescribeTest, AnOdbc2ApplicationGetsTheVersionItAskedFor) {
    ASSERT_EQ(connect(SQL_OV_ODBC2), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_DBC, dbc);
    // isql's way of sizing a column: no length pointers.
    ASSERT_NO_FATAL_FAILURE(exec("SELECT c_varchar, c_date, c_timestamp FROM all_types"));
    SQLLEN width = 0;
    char label[301] = {};
    EXPECT_EQ(SQLColAttribute(stmt, 1, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &width), SQL_SUCCESS);
    EXPECT_EQ(SQLColAttribute(stmt, 1, SQL_DESC_LABEL, label, sizeof label, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(label, "c_varchar");
    EXPECT_EQ(width, 20);
    // Datetime columns carry the ODBC 2 codes.
    for (const auto& [column, expected] :
         {std::pair<SQLUSMALLINT, SQLSMALLINT>{2, SQL_DATE}, {3, SQL_TIMESTAMP}}) {
        SQLSMALLINT type = 0;
        EXPECT_EQ(SQLDescribeCol(stmt, column, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(type, expected) << column;
    }
}

TEST_F(DescribeTest, ConnectionAttributesAsClientsUseThem) {
    // pyodbc turns autocommit off right after connecting; a failure fails its connect.
    // The server commits every statement: the value is replaced (01S02) and reads back on.
    ASSERT_EQ(
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        SQL_SUCCESS_WITH_INFO)
        << dm::diagnostics(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ(dm::firstState(SQL_HANDLE_DBC, dbc), "01S02");
    SQLUINTEGER value = 99;
    ASSERT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(value, static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON));
    ASSERT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &value, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(value, static_cast<SQLUINTEGER>(SQL_CD_FALSE));
    char catalog[32] = {};
    SQLINTEGER length = 0;
    ASSERT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, catalog, sizeof catalog, &length), SQL_SUCCESS)
        << dm::diagnostics(SQL_HANDLE_DBC, dbc);
    EXPECT_STREQ(catalog, "default");
    char cursor[32] = {};
    SQLSMALLINT cursorLength = 0;
    ASSERT_EQ(SQLGetCursorName(stmt, sqlText(cursor), sizeof cursor, &cursorLength), SQL_SUCCESS)
        << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    EXPECT_STREQ(cursor, "default");
    EXPECT_EQ(cursorLength, 7);
}

TEST_F(DescribeTest, BinaryColumnsBindAsBytesInARowset) {
    constexpr SQLULEN kRows = 2;
    unsigned char bytes[kRows][8] = {};
    SQLLEN lengths[kRows] = {};
    SQLINTEGER ids[kRows] = {};
    SQLLEN idIndicators[kRows] = {};
    SQLULEN fetched = 0;
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    SQLULEN arraySize = 0;
    ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &arraySize, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(arraySize, kRows);
    ASSERT_NO_FATAL_FAILURE(exec("SELECT id, c_binary FROM all_types ORDER BY id"));
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, ids, sizeof ids[0], idIndicators), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_BINARY, bytes, sizeof bytes[0], lengths), SQL_SUCCESS)
        << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    EXPECT_EQ(fetched, kRows);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 2);
    ASSERT_EQ(lengths[0], 4);
    EXPECT_EQ(std::memcmp(bytes[0], "\x00\xFF\x7F\x80", 4), 0);
    EXPECT_EQ(lengths[1], 0);
}

}  // namespace

// DEFAULTSTRINGCOLUMNLENGTH and BINARYCOLUMNLENGTH set the size of the columns
// that carry no length of their own; a size outside 1..268435456 fails the
// connect and names the key.
TEST_F(DescribeTest, ColumnLengthKeysSizeStringAndBinaryColumns) {
    dm::Connection sized;
    ASSERT_EQ(sized.driverConnect(dm::driverString(server()) +
                                  ";DEFAULTSTRINGCOLUMNLENGTH=100;BINARYCOLUMNLENGTH=50"),
              SQL_SUCCESS)
        << sized.diag();
    SQLHSTMT query = sized.newStatement();
    dm::exec(query, "SELECT c_string, c_binary, c_varchar FROM all_types");
    const SQLULEN expected[] = {100, 50, 20};  // varchar(20) keeps its own length
    for (SQLUSMALLINT column = 1; column <= 3; ++column) {
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeCol(query, column, nullptr, 0, nullptr, nullptr, &size, nullptr, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(size, expected[column - 1]) << "column " << column;
    }
    for (const char* refused :
         {"DEFAULTSTRINGCOLUMNLENGTH=0", "BINARYCOLUMNLENGTH=268435457", "DEFAULTSTRINGCOLUMNLENGTH=long"}) {
        dm::Connection connection;
        EXPECT_EQ(connection.driverConnect(dm::driverString(server()) + ";" + refused), SQL_ERROR) << refused;
        EXPECT_NE(connection.diag().find("Invalid value for"), std::string::npos) << connection.diag();
    }
}
