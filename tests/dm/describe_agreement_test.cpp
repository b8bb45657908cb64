// Every call that describes a column answers alike, through the Driver
// Manager: a column's SQLColumns row, its type's SQLGetTypeInfo row,
// SQLDescribeCol and SQLColAttribute of a SELECT of it, read side by side
// against one table of what ODBC's rules make of each column kind. And the
// SQLGetInfo answers that name things (terms, separators, quote, server)
// against what the catalog calls and the server do.
#include <gmock/gmock.h>

#include <map>
#include <string>
#include <vector>

#include "catalog_fixture.h"

namespace catalogtest {
namespace {

constexpr int kText = 4096;         // STRING and the types read as their text
constexpr const char* kN = "NULL";  // a catalog cell that is NULL, as the answers below are compared

// One column kind: its declaration, and what every call should say of it.
// digits and radix are the catalog cells ("NULL" where ODBC defines none);
// SQLDescribeCol and SQLColAttribute answer 0 there.
struct Kind {
    const char* column;
    const char* declared;
    SQLSMALLINT type;
    int size;
    const char* digits;
    const char* radix;
    int octets, display;
    const char* typeName;
    bool isUnsigned, caseSensitive;
    const char* literal;
    bool listed;  // SQLGetTypeInfo has a row for it (complex and void types have none)
};

const Kind kKinds[] = {
    {"k_boolean", "BOOLEAN", SQL_BIT, 1, kN, kN, 1, 1, "BOOLEAN", true, false, "", true},
    {"k_tinyint", "TINYINT", SQL_TINYINT, 3, "0", "10", 1, 4, "TINYINT", false, false, "", true},
    {"k_smallint", "SMALLINT", SQL_SMALLINT, 5, "0", "10", 2, 6, "SMALLINT", false, false, "", true},
    {"k_int", "INT", SQL_INTEGER, 10, "0", "10", 4, 11, "INT", false, false, "", true},
    {"k_bigint", "BIGINT", SQL_BIGINT, 19, "0", "10", 8, 20, "BIGINT", false, false, "", true},
    {"k_float", "FLOAT", SQL_REAL, 24, kN, "2", 4, 16, "FLOAT", false, false, "", true},
    {"k_double", "DOUBLE", SQL_DOUBLE, 53, kN, "2", 8, 24, "DOUBLE", false, false, "", true},
    {"k_decimal", "DECIMAL(10,2)", SQL_DECIMAL, 10, "2", "10", 12, 12, "DECIMAL", false, false, "", true},
    {"k_decimal_plain", "DECIMAL", SQL_DECIMAL, 10, "0", "10", 12, 12, "DECIMAL", false, false, "", true},
    {"k_fraction", "DECIMAL(5,5)", SQL_DECIMAL, 5, "5", "10", 8, 8, "DECIMAL", false, false, "", true},
    {"k_string", "STRING", SQL_VARCHAR, kText, kN, kN, 4 * kText, kText, "STRING", true, true, "'", true},
    {"k_varchar", "VARCHAR(3)", SQL_VARCHAR, 3, kN, kN, 12, 3, "VARCHAR", true, true, "'", true},
    {"k_char", "CHAR(1)", SQL_CHAR, 1, kN, kN, 4, 1, "CHAR", true, true, "'", true},
    {"k_date", "DATE", SQL_TYPE_DATE, 10, kN, kN, 6, 10, "DATE", true, false, "'", true},
    {"k_timestamp", "TIMESTAMP", SQL_TYPE_TIMESTAMP, 29, "9", kN, 16, 29, "TIMESTAMP", true, false, "'",
     true},
    {"k_binary", "BINARY", SQL_BINARY, kText, kN, kN, kText, 2 * kText, "BINARY", true, false, "", true},
    {"k_array", "\"ARRAY<INT>\"", SQL_VARCHAR, kText, kN, kN, 4 * kText, kText, "ARRAY", true, true, "'",
     false},
    {"k_map", "\"MAP<STRING,INT>\"", SQL_VARCHAR, kText, kN, kN, 4 * kText, kText, "MAP", true, true, "'",
     false},
    {"k_struct", "\"STRUCT<a:INT>\"", SQL_VARCHAR, kText, kN, kN, 4 * kText, kText, "STRUCT", true, true, "'",
     false},
    {"k_union", "\"UNIONTYPE<INT,STRING>\"", SQL_VARCHAR, kText, kN, kN, 4 * kText, kText, "UNIONTYPE", true,
     true, "'", false},
    {"k_interval_ym", "INTERVAL_YEAR_MONTH", SQL_VARCHAR, kText, kN, kN, 4 * kText, kText,
     "INTERVAL_YEAR_MONTH", true, true, "'", false},
    {"k_interval_dt", "INTERVAL_DAY_TIME", SQL_VARCHAR, kText, kN, kN, 4 * kText, kText, "INTERVAL_DAY_TIME",
     true, true, "'", false},
    {"k_null_only", "VOID", SQL_VARCHAR, kText, kN, kN, 4 * kText, kText, "VOID", true, true, "'", false},
};

// What one call answered for one field.
struct Said {
    const char* call;
    std::string value;
};

// Every call agrees with the expected value; a failure names each call that
// does not, beside what every other call said.
void agree(const char* field, const std::string& expected, const std::vector<Said>& answers) {
    std::string all;
    for (const Said& said : answers)
        all += std::string(all.empty() ? "" : ", ") + said.call + " " + said.value;
    for (const Said& said : answers)
        EXPECT_EQ(said.value, expected) << field << " from " << said.call << " disagrees (" << all << ")";
}

std::string cell(const std::string& text) { return text == kNull ? kN : text; }
// A field SQLColAttribute answers 0 for where a catalog cell is NULL.
std::string zeroAsNull(SQLLEN value) { return value == 0 ? kN : std::to_string(value); }
std::string emptyAsNull(const std::string& text) { return text.empty() ? kN : text; }

class DescribeAgreement : public CatalogServerTest {
  protected:
    static void SetUpTestSuite() {
        CatalogServerTest::SetUpTestSuite();
        startServer(
            R"({"datasources": [{"name": "sales", "tables": ["orders"]}, {"name": "crm", "tables": ["contacts"]}],
                        "hiveMetastores": [{"name": "hms_east", "databases": [{"name": "web", "tables": ["visits"]}]}]})");
    }

    void createKinds() {
        std::string columns;
        for (const Kind& kind : kKinds)
            columns += std::string(columns.empty() ? "" : ", ") + kind.column + " " + kind.declared;
        dm::exec(stmt, "drop table if exists agree_kinds");
        dm::exec(stmt, "create table agree_kinds (" + columns + ")");
    }

    // SQLColumns' rows of agree_kinds (its "_" escaped: the one table, not a pattern), by column name.
    // On, by default, the fixture's statement (the listing commands).
    std::map<std::string, dm::Row> columnsRows(SQLHSTMT on = SQL_NULL_HSTMT) {
        SQLHSTMT target = on != SQL_NULL_HSTMT ? on : stmt;
        SQLFreeStmt(target, SQL_CLOSE);
        EXPECT_EQ(SQLColumns(target, nullptr, 0, nullptr, 0, sqlText("agree\\_kinds"), SQL_NTS, nullptr, 0),
                  SQL_SUCCESS)
            << dm::diagnostics(SQL_HANDLE_STMT, target);
        std::map<std::string, dm::Row> rows;
        for (dm::Row& row : fetchAll(target)) rows[row[3]] = row;
        return rows;
    }

    // SQLGetTypeInfo's rows for every type, by TYPE_NAME.
    std::map<std::string, dm::Row> typeInfoRows() {
        SQLFreeStmt(stmt, SQL_CLOSE);
        EXPECT_EQ(SQLGetTypeInfo(stmt, SQL_ALL_TYPES), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        std::map<std::string, dm::Row> rows;
        for (dm::Row& row : fetchAll(stmt)) rows[row[0]] = row;
        return rows;
    }

    SQLLEN number(SQLUSMALLINT column, SQLUSMALLINT field) {
        SQLLEN value = -12345;
        EXPECT_EQ(SQLColAttribute(stmt, column, field, nullptr, 0, nullptr, &value), SQL_SUCCESS) << field;
        return value;
    }

    std::string text(SQLUSMALLINT column, SQLUSMALLINT field) {
        char value[256] = {};
        EXPECT_EQ(SQLColAttribute(stmt, column, field, value, sizeof value, nullptr, nullptr), SQL_SUCCESS)
            << field;
        return value;
    }

    std::string infoText(SQLUSMALLINT infoType, SQLHDBC connection = SQL_NULL_HDBC) {
        char value[128] = {};
        EXPECT_EQ(SQLGetInfo(connection != SQL_NULL_HDBC ? connection : dbc, infoType, value, sizeof value,
                             nullptr),
                  SQL_SUCCESS)
            << infoType;
        return value;
    }

    // The first column of SQLTables' answer for the enumeration arguments.
    std::vector<std::string> listed(const char* catalog, const char* schema, int column) {
        SQLFreeStmt(stmt, SQL_CLOSE);
        EXPECT_EQ(SQLTables(stmt, sqlText(catalog), SQL_NTS, sqlText(schema), SQL_NTS, sqlText(""), SQL_NTS,
                            nullptr, 0),
                  SQL_SUCCESS)
            << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        std::vector<std::string> names;
        for (const dm::Row& row : fetchAll(stmt)) names.push_back(row[column]);
        return names;
    }
};

TEST_F(DescribeAgreement, EveryCallDescribesEachColumnKindAlike) {
    ASSERT_NO_FATAL_FAILURE(createKinds());
    const std::map<std::string, dm::Row> columns = columnsRows();
    const std::map<std::string, dm::Row> types = typeInfoRows();
    ASSERT_NO_FATAL_FAILURE(dm::exec(stmt, "SELECT * FROM agree_kinds"));
    SQLUSMALLINT number = 0;
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.column);
        ++number;
        ASSERT_EQ(columns.count(kind.column), 1u) << "SQLColumns has no row";
        const dm::Row& column = columns.at(kind.column);
        const auto type = types.find(column[5]);
        ASSERT_EQ(type != types.end(), kind.listed) << "SQLGetTypeInfo row for " << column[5];
        const bool listed = type != types.end();
        const dm::Row none(19, kNull);
        const dm::Row& info = listed ? type->second : none;

        SQLSMALLINT dataType = 0, digits = -1, nullable = -1;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeCol(stmt, number, nullptr, 0, nullptr, &dataType, &size, &digits, &nullable),
                  SQL_SUCCESS);
        const SQLLEN unsignedField = this->number(number, SQL_DESC_UNSIGNED);
        const std::string isUnsigned = kind.isUnsigned ? "1" : "0";
        const std::string quote = kind.literal;
        const bool numeric = std::string(kind.radix) != kN;

        std::vector<Said> dataTypes = {
            {"SQLColumns", column[4]},
            {"SQLDescribeCol", std::to_string(dataType)},
            {"SQL_DESC_CONCISE_TYPE", std::to_string(this->number(number, SQL_DESC_CONCISE_TYPE))}};
        if (listed) dataTypes.push_back({"SQLGetTypeInfo", info[1]});
        agree("DATA_TYPE", std::to_string(kind.type), dataTypes);
        std::vector<Said> verbose = {{"SQLColumns", column[13]},
                                     {"SQL_DESC_TYPE", std::to_string(this->number(number, SQL_DESC_TYPE))}};
        if (listed) verbose.push_back({"SQLGetTypeInfo", info[15]});
        agree("SQL_DATA_TYPE", column[13], verbose);
        if (listed)
            agree("SQL_DATETIME_SUB", column[14], {{"SQLColumns", column[14]}, {"SQLGetTypeInfo", info[16]}});

        // A size goes with its radix: bits for radix 2, digits for radix 10.
        std::vector<Said> sizes = {
            {"SQLColumns", column[6]},
            {"SQLDescribeCol", std::to_string(size)},
            {"SQL_DESC_LENGTH", std::to_string(this->number(number, SQL_DESC_LENGTH))}};
        if (numeric)
            sizes.push_back({"SQL_DESC_PRECISION", std::to_string(this->number(number, SQL_DESC_PRECISION))});
        agree("COLUMN_SIZE", std::to_string(kind.size), sizes);
        // The type's size is the largest its columns can have; a type without qualifiers has one size.
        if (listed) {
            const bool qualified = cell(info[5]) != kN;
            if (qualified) EXPECT_GE(std::stol(info[2]), kind.size) << "SQLGetTypeInfo's COLUMN_SIZE";
            else agree("COLUMN_SIZE", std::to_string(kind.size), {{"SQLGetTypeInfo", info[2]}});
        }
        std::vector<Said> radixes = {
            {"SQLColumns", cell(column[9])},
            {"SQL_DESC_NUM_PREC_RADIX", zeroAsNull(this->number(number, SQL_DESC_NUM_PREC_RADIX))}};
        if (listed) radixes.push_back({"SQLGetTypeInfo", cell(info[17])});
        agree("NUM_PREC_RADIX", kind.radix, radixes);

        const std::string digitsAsAnswered = std::string(kind.digits) == kN ? "0" : kind.digits;
        agree("DECIMAL_DIGITS", kind.digits, {{"SQLColumns", cell(column[8])}});
        agree("DECIMAL_DIGITS", digitsAsAnswered,
              {{"SQLDescribeCol", std::to_string(digits)},
               {"SQL_DESC_SCALE", std::to_string(this->number(number, SQL_DESC_SCALE))}});
        if (listed && cell(info[13]) != kN) {
            EXPECT_LE(std::stoi(info[13]), std::stoi(digitsAsAnswered)) << "SQLGetTypeInfo's MINIMUM_SCALE";
            EXPECT_GE(std::stoi(info[14]), std::stoi(digitsAsAnswered)) << "SQLGetTypeInfo's MAXIMUM_SCALE";
        }

        agree("OCTET_LENGTH", std::to_string(kind.octets),
              {{"SQLColumns BUFFER_LENGTH", column[7]},
               {"SQL_DESC_OCTET_LENGTH", std::to_string(this->number(number, SQL_DESC_OCTET_LENGTH))}});
        const bool counted = kind.caseSensitive || kind.type == SQL_BINARY;  // character and binary
        agree("CHAR_OCTET_LENGTH", counted ? std::to_string(kind.octets) : kN,
              {{"SQLColumns", cell(column[15])}});
        agree("DISPLAY_SIZE", std::to_string(kind.display),
              {{"SQL_DESC_DISPLAY_SIZE", std::to_string(this->number(number, SQL_DESC_DISPLAY_SIZE))}});

        std::vector<Said> names = {{"SQLColumns", column[5]},
                                   {"SQL_DESC_TYPE_NAME", text(number, SQL_DESC_TYPE_NAME)},
                                   {"SQL_DESC_LOCAL_TYPE_NAME", text(number, SQL_DESC_LOCAL_TYPE_NAME)}};
        if (listed) names.push_back({"SQLGetTypeInfo LOCAL_TYPE_NAME", info[12]});
        agree("TYPE_NAME", kind.typeName, names);

        std::vector<Said> nullables = {
            {"SQLColumns", column[10]},
            {"SQLDescribeCol", std::to_string(nullable)},
            {"SQL_DESC_NULLABLE", std::to_string(this->number(number, SQL_DESC_NULLABLE))}};
        if (listed) nullables.push_back({"SQLGetTypeInfo", info[6]});
        agree("NULLABLE", std::to_string(SQL_NULLABLE), nullables);
        agree("IS_NULLABLE", "YES", {{"SQLColumns", column[17]}});

        // UNSIGNED_ATTRIBUTE is NULL for types that are not numbers, which SQL_DESC_UNSIGNED calls unsigned.
        agree("UNSIGNED", isUnsigned, {{"SQL_DESC_UNSIGNED", std::to_string(unsignedField)}});
        if (listed) agree("UNSIGNED", numeric ? isUnsigned : kN, {{"SQLGetTypeInfo", cell(info[9])}});
        std::vector<Said> cases = {
            {"SQL_DESC_CASE_SENSITIVE", std::to_string(this->number(number, SQL_DESC_CASE_SENSITIVE))}};
        if (listed) cases.push_back({"SQLGetTypeInfo", info[7]});
        agree("CASE_SENSITIVE", kind.caseSensitive ? "1" : "0", cases);
        std::vector<Said> searchable = {
            {"SQL_DESC_SEARCHABLE", std::to_string(this->number(number, SQL_DESC_SEARCHABLE))}};
        if (listed) searchable.push_back({"SQLGetTypeInfo", info[8]});
        agree("SEARCHABLE", std::to_string(SQL_SEARCHABLE), searchable);
        std::vector<Said> prefixes = {
            {"SQL_DESC_LITERAL_PREFIX", emptyAsNull(text(number, SQL_DESC_LITERAL_PREFIX))},
            {"SQL_DESC_LITERAL_SUFFIX", emptyAsNull(text(number, SQL_DESC_LITERAL_SUFFIX))}};
        if (listed) {
            prefixes.push_back({"SQLGetTypeInfo LITERAL_PREFIX", cell(info[3])});
            prefixes.push_back({"SQLGetTypeInfo LITERAL_SUFFIX", cell(info[4])});
        }
        agree("LITERAL_PREFIX", emptyAsNull(quote), prefixes);
    }
    SQLSMALLINT count = 0;
    EXPECT_EQ(SQLNumResultCols(stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, static_cast<SQLSMALLINT>(std::size(kKinds)));
}

// The terms name what the catalog calls list: data sources and metastores are
// catalogs, their databases schemas; names join with "." from the catalog on,
// quoted with "`", into a statement the server runs.
// The metadata calls' SQLColumns rows (GetColumns) describe every column kind
// as the listing commands' rows do, so they agree with the other calls too;
// only where the table is (TABLE_CAT, TABLE_SCHEM) differs.
TEST_F(DescribeAgreement, BothCatalogSourcesGiveTheSameColumnsRows) {
    ASSERT_NO_FATAL_FAILURE(createKinds());
    const std::map<std::string, dm::Row> listed = columnsRows();
    dm::Connection metadata;
    ASSERT_EQ(metadata.driverConnect(dm::driverString(server()) + ";CATALOGSOURCE=metadata"), SQL_SUCCESS)
        << metadata.diag();
    const std::map<std::string, dm::Row> called = columnsRows(metadata.newStatement());
    ASSERT_EQ(called.size(), std::size(kKinds));
    ASSERT_EQ(called.size(), listed.size());
    for (const auto& [name, row] : called) {
        ASSERT_EQ(listed.count(name), 1u) << name;
        EXPECT_EQ(dm::Row(row.begin() + 2, row.end()), dm::Row(listed.at(name).begin() + 2, listed.at(name).end()))
            << name;
        EXPECT_EQ(row[1], "default") << name;
    }
}

TEST_F(DescribeAgreement, NamingAnswersMatchWhatTheCatalogCallsAndTheServerDo) {
    EXPECT_EQ(infoText(SQL_CATALOG_TERM), "catalog");
    EXPECT_EQ(infoText(SQL_SCHEMA_TERM), "database");
    EXPECT_EQ(infoText(SQL_TABLE_TERM), "table");
    EXPECT_EQ(infoText(SQL_PROCEDURE_TERM), "procedure");
    EXPECT_THAT(listed(SQL_ALL_CATALOGS, "", 0), ::testing::Contains("hms_east"));
    EXPECT_THAT(listed("", SQL_ALL_SCHEMAS, 1), ::testing::IsSupersetOf({"sales", "crm"}));
    EXPECT_THAT(listed("%", "%", 3), ::testing::Contains("TABLE"));
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(SQLProcedures(stmt, nullptr, 0, nullptr, 0, sqlText("%"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(fetchAll(stmt).size(), 0u) << "procedures the term would name";
    EXPECT_EQ(infoText(SQL_PROCEDURES), "N");

    const std::string separator = infoText(SQL_CATALOG_NAME_SEPARATOR);
    const std::string quote = infoText(SQL_IDENTIFIER_QUOTE_CHAR);
    SQLUSMALLINT location = 0;
    ASSERT_EQ(SQLGetInfo(dbc, SQL_CATALOG_LOCATION, &location, sizeof location, nullptr), SQL_SUCCESS);
    EXPECT_EQ(location, SQL_CL_START);
    EXPECT_EQ(separator, ".");
    EXPECT_EQ(quote, "`");
    const auto quoted = [&](const std::string& name) { return quote + name + quote; };
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_NO_FATAL_FAILURE(dm::exec(stmt, "SELECT " + quoted("c_int") + " AS " + quoted("an int") +
                                               " FROM " + quoted("default") + separator + quoted("default") +
                                               separator + quoted("all_types") + " WHERE id = 1"));
    char label[32] = {};
    EXPECT_EQ(SQLColAttribute(stmt, 1, SQL_DESC_LABEL, label, sizeof label, nullptr, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(label, "an int");
    EXPECT_EQ(fetchAll(stmt), (Rows{{"2147483647"}}));
}

// SQL_DBMS_NAME and SQL_DBMS_VER are the server's own, the version in ODBC's
// ##.##.#### form followed by the server's text; a server that does not say
// (GetInfo refused) leaves the product's name and an unknown version.
TEST_F(DescribeAgreement, DbmsNameAndVersionAreWhatTheServerSays) {
    EXPECT_EQ(infoText(SQL_DBMS_NAME), "Korvane Vendrel");
    EXPECT_EQ(infoText(SQL_DBMS_VER), "02.03.0000 2.3.0");
    const struct {
        const char* serverVersion;
        const char* name;
        const char* version;
    } cases[] = {
        {"3.1.3000.7.1.0-12", "Korvane Vendrel", "03.01.3000 3.1.3000.7.1.0-12"},
        {"04.00.0012", "Korvane Vendrel", "04.00.0012"},
        {"", "Korvane Vendrel", "00.00.0000"},  // GetInfo is not served
    };
    for (const auto& c : cases) {
        plexor::test::TestServerOptions options;
        options.extraArgs = {"--dbms-version", c.serverVersion};
        plexor::test::TestServer server(options);
        dm::Connection connection;
        ASSERT_EQ(connection.driverConnect(dm::driverString(server)), SQL_SUCCESS) << connection.diag();
        EXPECT_EQ(infoText(SQL_DBMS_NAME, connection.dbc), c.name) << c.serverVersion;
        EXPECT_EQ(infoText(SQL_DBMS_VER, connection.dbc), c.version) << c.serverVersion;
    }
}

}  // namespace
}  // namespace catalogtest
