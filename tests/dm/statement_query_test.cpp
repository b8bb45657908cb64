// Queries through the Driver Manager against vendrel-testserver, the way a C
// application runs them: execution, every column kind, rowsets in both binding
// orientations, SQLGetData piece by piece, cancelling, two statements at once.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dm_connection.h"

namespace {

using dm::cellText;
using dm::exec;

class QueryTest : public dm::ConnectedTest {
  protected:
    static void SetUpTestSuite() {
        dm::ConnectedTest::SetUpTestSuite();
        startServer(recordingOptions());
    }
};

TEST_F(QueryTest, EveryColumnKindAsText) {
    exec(stmt,
         "select id, c_boolean, c_tinyint, c_smallint, c_int, c_bigint, c_float, c_double, c_decimal, "
         "c_string, "
         "c_varchar, c_char, c_date, c_timestamp, c_array, c_map, c_struct from all_types order by id");
    using dm::Row;
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(dm::rowText(stmt),
              (Row{"1", "1", "127", "32767", "2147483647", "9223372036854775807", "1.5", "3.141592653589793",
                   "12345678.91", "plain text", "varchar text", "abc", "2024-02-29",
                   "2024-02-29 13:45:59.123456789", "[1,2,3]", "{\"k\":1}", "{\"a\":1,\"b\":\"x\"}"}));
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    const Row second = dm::rowText(stmt);
    EXPECT_EQ(second[6], "-0.25");
    EXPECT_EQ(second[7], "-1e-300");
    EXPECT_EQ(second[9],
              "Gr\xC3\xBC\xC3\x9F"
              "e, \xE6\x9D\xB1\xE4\xBA\xAC \xE2\x9C\x93 \xF0\x9F\x98\x80");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    const Row nulls = dm::rowText(stmt);
    for (size_t c = 1; c < nulls.size(); ++c) EXPECT_EQ(nulls[c], dm::kNull) << "column " << c + 1;
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    const Row empty = dm::rowText(stmt);
    EXPECT_EQ(empty[4], "0");
    EXPECT_EQ(empty[9], "");  // an empty string is not NULL
    EXPECT_EQ(empty[10], "");
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

TEST_F(QueryTest, TypedTargetsAndNulls) {
    exec(stmt,
         "select c_int, c_bigint, c_double, c_timestamp, c_binary, c_boolean from all_types order by id");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLINTEGER i = 0;
    SQLBIGINT big = 0;
    double d = 0;
    SQL_TIMESTAMP_STRUCT ts{};
    unsigned char bytes[8] = {};
    SQLLEN ind = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &i, 0, &ind), SQL_SUCCESS);
    EXPECT_EQ(i, 2147483647);
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_SBIGINT, &big, 0, &ind), SQL_SUCCESS);
    EXPECT_EQ(big, 9223372036854775807LL);
    EXPECT_EQ(SQLGetData(stmt, 3, SQL_C_DOUBLE, &d, 0, &ind), SQL_SUCCESS);
    EXPECT_EQ(d, 3.141592653589793);
    EXPECT_EQ(SQLGetData(stmt, 4, SQL_C_TYPE_TIMESTAMP, &ts, 0, &ind), SQL_SUCCESS);
    EXPECT_EQ(ts.year, 2024);
    EXPECT_EQ(ts.second, 59);
    EXPECT_EQ(ts.fraction, 123456789u);
    EXPECT_EQ(SQLGetData(stmt, 5, SQL_C_BINARY, bytes, sizeof bytes, &ind), SQL_SUCCESS);
    EXPECT_EQ(ind, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 4), std::string("\x00\xFF\x7F\x80", 4));
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);  // row 3: NULL everywhere
    for (SQLUSMALLINT c = 1; c <= 6; ++c) {
        ind = 0;
        EXPECT_EQ(SQLGetData(stmt, c, SQL_C_SLONG, &i, 0, &ind), SQL_SUCCESS);
        EXPECT_EQ(ind, SQL_NULL_DATA) << "column " << c;
    }
}

// What one SQLGetData call gave: its return code, the first SQLSTATE, and
// the value (as text for SQL_C_CHAR, in decimal for SQL_C_SLONG and
// SQL_C_DOUBLE, as its fields for SQL_C_TYPE_TIMESTAMP), or "NULL"; "no data"
// for SQL_NO_DATA.
std::string readOne(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, SQLLEN bufferLength) {
    char buffer[64];
    std::memset(buffer, 0x5A, sizeof buffer);
    SQLLEN indicator = 0;
    const SQLRETURN rc = SQLGetData(stmt, column, cType, buffer, bufferLength, &indicator);
    if (rc == SQL_NO_DATA) return "no data";
    std::string out = rc == SQL_SUCCESS ? "ok" : rc == SQL_SUCCESS_WITH_INFO ? "info" : "error";
    SQLCHAR state[6] = {};
    if (SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, state, nullptr, nullptr, 0, nullptr)))
        out += std::string(" ") + reinterpret_cast<char*>(state);  // a success leaves none
    if (!SQL_SUCCEEDED(rc)) return out;
    if (indicator == SQL_NULL_DATA) return out + " NULL";
    if (cType == SQL_C_SLONG) return out + " " + std::to_string(*reinterpret_cast<SQLINTEGER*>(buffer));
    if (cType == SQL_C_DOUBLE) {
        double d = 0;
        std::memcpy(&d, buffer, sizeof d);
        char text[32];
        std::snprintf(text, sizeof text, "%g", d);
        return out + " " + text;
    }
    if (cType == SQL_C_TYPE_TIMESTAMP) {
        SQL_TIMESTAMP_STRUCT ts{};
        std::memcpy(&ts, buffer, sizeof ts);
        char text[48];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%09u", ts.year, ts.month, ts.day,
                      ts.hour, ts.minute, ts.second, static_cast<unsigned>(ts.fraction));
        return out + " " + text;
    }
    return out + " '" + buffer + "' of " + std::to_string(indicator);
}

// SQLGetData keeps what it found out about a column's target for the next
// row: a target that changes from row to row (another C type, a refused one,
// a buffer too small for the text) must still be read afresh.
TEST_F(QueryTest, EachRowsTargetIsReadAfreshWhateverTheRowBeforeAsked) {
    exec(stmt, "select c_double, c_binary, c_int from all_types order by id");
    struct Read {
        int row;
        SQLUSMALLINT column;
        SQLSMALLINT cType;
        SQLLEN bufferLength;
        const char* expected;
    };
    const Read reads[] = {
        {1, 1, SQL_C_CHAR, 64, "ok '3.141592653589793' of 17"},  // written in place
        {1, 2, SQL_C_CHAR, 64, "ok '00FF7F80' of 8"},            // bytes as hexadecimal text
        {1, 3, SQL_C_SLONG, 0, "ok 2147483647"},
        {2, 1, SQL_C_DOUBLE, 0, "ok -1e-300"},
        {2, 2, SQL_C_GUID, 0, "error HY003"},
        {2, 3, SQL_C_CHAR, 12, "ok '-2147483648' of 11"},  // through a scratch copy
        {3, 1, SQL_C_CHAR, 64, "ok NULL"},
        {3, 3, SQL_C_GUID, 0, "error HY003"},
        {4, 2, SQL_C_CHAR, 2, "info 01004 '4' of 2"},
        {4, 3, SQL_C_CHAR, 64, "ok '0' of 1"},  // the warning before is not kept
        {4, 1, SQL_C_CHAR, 1, "error 22003"},   // "0" and its terminator need two bytes
        {4, 1, SQL_C_CHAR, 64, "no data"},
    };
    int row = 0;
    for (const Read& read : reads) {
        while (row < read.row) {
            ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
            ++row;
        }
        EXPECT_EQ(readOne(stmt, read.column, read.cType, read.bufferLength), read.expected)
            << "row " << read.row << ", column " << read.column;
    }
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    exec(stmt, "select c_double from all_types order by id");  // a new result forgets the last one's
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(readOne(stmt, 1, SQL_C_CHAR, 8), "info 01004 '3.14159' of 17");
}

// A column read into a fixed-size C type in the row before goes out by its
// fast path in the next: a NULL, a value out of the target's range or text
// that is no timestamp still get the full conversion's answers, and a value
// read whole once answers SQL_NO_DATA the second time.
TEST_F(QueryTest, FixedSizeTargetsKeptFromTheRowBeforeAnswerAsTheFullConversion) {
    exec(stmt, "select c_bigint, c_int, c_timestamp, c_string from all_types order by id desc");
    struct Read {
        int row;  // ids 4, 3 (all NULL), 2, 1
        SQLUSMALLINT column;
        SQLSMALLINT cType;
        const char* expected;
    };
    const Read reads[] = {
        {1, 1, SQL_C_SLONG, "ok 0"},
        {1, 2, SQL_C_SLONG, "ok 0"},
        {1, 3, SQL_C_TYPE_TIMESTAMP, "ok 9999-12-31 23:59:59.999999999"},
        {1, 4, SQL_C_TYPE_TIMESTAMP, "error 22007"},
        {2, 1, SQL_C_SLONG, "ok NULL"},
        {2, 3, SQL_C_TYPE_TIMESTAMP, "ok NULL"},
        {3, 1, SQL_C_SLONG, "error 22003"},
        {3, 2, SQL_C_SLONG, "ok -2147483648"},
        {3, 2, SQL_C_SLONG, "no data"},
        {3, 3, SQL_C_TYPE_TIMESTAMP, "ok 1970-01-01 00:00:00.000000000"},
        {3, 4, SQL_C_TYPE_TIMESTAMP, "error 22007"},
        {4, 2, SQL_C_SLONG, "ok 2147483647"},
        {4, 3, SQL_C_TYPE_TIMESTAMP, "ok 2024-02-29 13:45:59.123456789"},
        {4, 3, SQL_C_TYPE_TIMESTAMP, "no data"},
    };
    int row = 0;
    for (const Read& read : reads) {
        while (row < read.row) {
            ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
            ++row;
        }
        EXPECT_EQ(readOne(stmt, read.column, read.cType, 0), read.expected)
            << "row " << read.row << ", column " << read.column;
    }
}

// A row whose value cannot be converted is marked and its target left alone;
// the other rows of the rowset are delivered and the fetch says so.
TEST_F(QueryTest, ARowThatFailsToConvertIsMarkedAndWritesNothing) {
    exec(stmt, "select c_tinyint from all_types order by id");  // 127, -128, NULL, 0
    constexpr SQLULEN kRows = 4;
    unsigned char bits[kRows];
    std::memset(bits, 0xAB, sizeof bits);
    SQLLEN indicators[kRows] = {};
    SQLUSMALLINT status[kRows] = {};
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_BIT, bits, 1, indicators), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::vector<SQLUSMALLINT>(status, status + kRows),
              (std::vector<SQLUSMALLINT>{SQL_ROW_ERROR, SQL_ROW_ERROR, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS}));
    EXPECT_EQ(bits[0], 0xAB);
    EXPECT_EQ(bits[1], 0xAB);
    EXPECT_EQ(indicators[2], SQL_NULL_DATA);
    EXPECT_EQ(bits[3], 0);
    for (SQLSMALLINT record : {1, 2}) {
        SQLCHAR state[6] = {};
        SQLLEN row = 0;
        ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, record, state, nullptr, nullptr, 0, nullptr),
                  SQL_SUCCESS);
        EXPECT_STREQ(reinterpret_cast<char*>(state), "22003");
        ASSERT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt, record, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(row, record);
    }
}

// A C type no conversion writes is refused when it is bound; SQLGetData with
// a rowset of several rows is refused, since SQL_GETDATA_EXTENSIONS has no
// SQL_GD_BLOCK.
TEST_F(QueryTest, RefusedTargetsAndRowsets) {
    SQLGUID guid;
    SQLLEN indicator = 0;
    EXPECT_EQ(SQLBindCol(stmt, 1, SQL_C_GUID, &guid, sizeof guid, &indicator), SQL_ERROR);
    EXPECT_NE(dm::diagnostics(SQL_HANDLE_STMT, stmt).find("HY003"), std::string::npos);
    SQLUINTEGER extensions = 0;
    ASSERT_EQ(SQLGetInfo(dbc, SQL_GETDATA_EXTENSIONS, &extensions, sizeof extensions, nullptr), SQL_SUCCESS);
    EXPECT_EQ(extensions & SQL_GD_BLOCK, 0u);

    exec(stmt, "select id from all_types order by id");
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(2), 0), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(stmt)));
    SQLINTEGER id = 0;
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, &indicator), SQL_ERROR);
    EXPECT_NE(dm::diagnostics(SQL_HANDLE_STMT, stmt).find("HYC00"), std::string::npos);
}

TEST_F(QueryTest, LongValuesComeInPiecesAndWideTextIsUtf16) {
    exec(stmt, "select hex(zeroblob(50000)), c_string from all_types where id = 2");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(cellText(stmt, 1), std::string(100000, '0'));
    SQLWCHAR wide[64];
    SQLLEN ind = 0;
    ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_WCHAR, wide, sizeof wide, &ind), SQL_SUCCESS);
    const std::vector<SQLWCHAR> expected = {'G',    'r',    0xFC, 0xDF,   'e', ',',    ' ',
                                            0x6771, 0x4EAC, ' ',  0x2713, ' ', 0xD83D, 0xDE00};
    EXPECT_EQ(ind, static_cast<SQLLEN>(expected.size() * 2));
    EXPECT_EQ(std::vector<SQLWCHAR>(wide, wide + expected.size()), expected);
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_WCHAR, wide, sizeof wide, &ind), SQL_NO_DATA);
}

TEST_F(QueryTest, ColumnWiseRowsetsWithStatusArray) {
    exec(stmt, "select * from plexor_synthetic(2500)");
    constexpr SQLULEN kRows = 1000;
    std::vector<SQLINTEGER> ints(kRows);
    std::vector<SQLLEN> intInd(kRows), textInd(kRows);
    std::vector<char> texts(kRows * 16);
    std::vector<SQLUSMALLINT> status(kRows);
    SQLULEN fetched = 0;
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRows), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, ints.data(), 0, intInd.data()), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 4, SQL_C_CHAR, texts.data(), 16, textInd.data()), SQL_SUCCESS);
    int64_t seen = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
        for (SQLULEN k = 0; k < fetched; ++k, ++seen) {
            ASSERT_EQ(ints[k], seen);
            ASSERT_EQ(status[k], SQL_ROW_SUCCESS);
            if (seen % 10 == 9) {
                ASSERT_EQ(textInd[k], SQL_NULL_DATA);
            } else {
                ASSERT_STREQ(&texts[k * 16], ("row " + std::to_string(seen)).c_str());
            }
        }
        if (fetched < kRows) EXPECT_EQ(status[fetched], SQL_ROW_NOROW);
    }
    EXPECT_EQ(rc, SQL_NO_DATA);
    EXPECT_EQ(seen, 2500);
}

TEST_F(QueryTest, RowWiseBindingWithOffsetAcrossCappedBlocks) {
    // The server answers at most 7 rows per block: short blocks must not end the result.
    exec(stmt, "-- plexor:fetch-limit 7\nselect * from plexor_synthetic(40)");
    struct Row {
        SQLBIGINT big;
        SQLLEN bigInd;
        double real;
        SQLLEN realInd;
        unsigned char flag;
        SQLLEN flagInd;
    };
    Row rows[2 * 5] = {};
    SQLLEN offset = 5 * sizeof(Row);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(5), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 2, SQL_C_SBIGINT, &rows[0].big, 0, &rows[0].bigInd), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 3, SQL_C_DOUBLE, &rows[0].real, 0, &rows[0].realInd), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 6, SQL_C_BIT, &rows[0].flag, 0, &rows[0].flagInd), SQL_SUCCESS);
    int64_t seen = 0;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        for (int k = 0; k < 5; ++k, ++seen) {
            const Row& r = rows[5 + k];
            ASSERT_EQ(r.big, seen * 1000000007LL);
            ASSERT_EQ(r.real, seen / 4.0);
            ASSERT_EQ(r.flag, seen % 2 == 0 ? 1 : 0);
        }
    }
    EXPECT_EQ(seen, 40);
    EXPECT_EQ(rows[0].big, 0);  // the offset moved every value on by five rows
}

// SQL_ATTR_ROW_NUMBER: the number, in the whole result, of the rowset's first row.
TEST_F(QueryTest, RowNumberCountsAcrossRowsetsAndBlocks) {
    auto rowNumber = [&] {
        SQLULEN number = 99;
        EXPECT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_NUMBER, &number, 0, nullptr), SQL_SUCCESS);
        return number;
    };
    // Before the first fetch and past the end the Driver Manager answers 24000 itself.
    exec(stmt, "select id from all_types order by id");
    for (SQLULEN expected : {1u, 2u, 3u}) {
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        EXPECT_EQ(rowNumber(), expected);
    }
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);

    // Rowsets of 2 over blocks of 3 rows: a rowset may start in either block.
    exec(stmt, "-- plexor:fetch-limit 3\nselect * from plexor_synthetic(7)");
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(2), 0), SQL_SUCCESS);
    SQLINTEGER ids[2] = {};
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, nullptr), SQL_SUCCESS);
    std::vector<SQLULEN> starts;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        starts.push_back(rowNumber());
        EXPECT_EQ(static_cast<SQLULEN>(ids[0]) + 1, starts.back());
    }
    EXPECT_EQ(starts, (std::vector<SQLULEN>{1, 3, 5, 7}));
}

// The maxRows of each FetchResults request since `since` requests were recorded.
std::vector<long> askedRows(const plexor::test::TestServer& server, size_t since) {
    std::vector<long> asked;
    const std::vector<std::string> requests = server.requests("FetchResults");
    for (size_t i = since; i < requests.size(); ++i) {
        const size_t at = requests[i].find("\"maxRows\":");
        asked.push_back(at == std::string::npos ? -1 : std::stol(requests[i].substr(at + 10)));
    }
    return asked;
}

// A small first block brings the first row fast; blocks then grow fourfold
// while they stay small. The row count is that of the block at hand.
TEST_F(QueryTest, BlocksGrowFromASmallFirstOneAndTheRowCountStaysUnknown) {
    const size_t before = server().requests("FetchResults").size();
    exec(stmt, "select * from plexor_synthetic(25000)");
    SQLLEN count = 0;
    EXPECT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS);
    EXPECT_EQ(count, -1) << "a result set has no count of changed rows";
    int rows = 0;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        if (++rows == 1) {
            EXPECT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS);
            EXPECT_EQ(count, -1);
        }
    }
    EXPECT_EQ(rows, 25000);
    // The last, empty block ends the result (this server never sets hasMoreRows).
    std::vector<long> asked = askedRows(server(), before);
    ASSERT_EQ(asked.size(), 7u);
    asked.pop_back();
    // Fourfold a block, until a block would pass about 1 MB (some 19,000 rows of this shape).
    const long last = asked.back();
    asked.pop_back();
    EXPECT_EQ(asked, (std::vector<long>{64, 256, 1024, 4096, 16384}));
    EXPECT_GT(last, 16384);
    EXPECT_LT(last, 65536) << "the block is bounded by its bytes";
}

// SQL_ATTR_MAX_ROWS ends a result after that many rows, across rowsets and blocks.
TEST_F(QueryTest, MaxRowsEndsTheResult) {
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(5), 0), SQL_SUCCESS);
    exec(stmt, "-- plexor:fetch-limit 3\nselect * from plexor_synthetic(40)");
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(2), 0), SQL_SUCCESS);
    SQLULEN fetched = 0;
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    SQLINTEGER ids[2] = {};
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, nullptr), SQL_SUCCESS);
    std::vector<SQLULEN> sizes;
    while (SQL_SUCCEEDED(SQLFetch(stmt))) sizes.push_back(fetched);
    EXPECT_EQ(sizes, (std::vector<SQLULEN>{2, 2, 1}));
}

// SQLRowCount: the rows INSERT, UPDATE and DELETE changed, as the server
// reports them; -1 for DDL and result sets (RODBC and pyodbc read it).
TEST_F(QueryTest, RowCountsOfEveryKindOfStatement) {
    const std::pair<const char*, SQLLEN> cases[] = {
        {"drop table if exists counted", -1},
        {"create table counted (x int)", -1},
        {"insert into counted values (1), (2), (3), (4)", 4},
        {"update counted set x = x + 10 where x < 4", 3},
        {"update counted set x = 0 where x > 100", 0},
        {"delete from counted where x > 11", 2},  // 12 and 13
        {"select * from counted", -1},
    };
    for (const auto& [sql, expected] : cases) {
        exec(stmt, sql);
        SQLLEN count = 99;
        EXPECT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS);
        EXPECT_EQ(count, expected) << sql;
        ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    }
}

// ROWSFETCHEDPERBLOCK fixes the rows each block asks for; a value that is no
// row count fails the connect and names the key.
TEST_F(QueryTest, RowsFetchedPerBlockFixesTheBlockSize) {
    dm::Connection fixed;
    ASSERT_EQ(fixed.driverConnect(dm::driverString(server()) + ";ROWSFETCHEDPERBLOCK=500"), SQL_SUCCESS)
        << fixed.diag();
    const size_t before = server().requests("FetchResults").size();
    SQLHSTMT reading = fixed.newStatement();
    exec(reading, "select * from plexor_synthetic(1200)");
    int rows = 0;
    while (SQLFetch(reading) == SQL_SUCCESS) ++rows;
    EXPECT_EQ(rows, 1200);
    EXPECT_EQ(askedRows(server(), before), (std::vector<long>{500, 500, 500, 500}));

    dm::Connection refused;
    EXPECT_EQ(refused.driverConnect(dm::driverString(server()) + ";ROWSFETCHEDPERBLOCK=many"), SQL_ERROR);
    EXPECT_NE(refused.diag().find("Invalid value for ROWSFETCHEDPERBLOCK: many"), std::string::npos)
        << refused.diag();
}

// Rows of 30 KB strings: blocks of about 1 MB (some 34 rows), so that no
// frame nears the frame bound, whatever the row count.
TEST_F(QueryTest, BlocksOfLongRowsAreSizedByTheirBytes) {
    const size_t before = server().requests("FetchResults").size();
    exec(stmt, "select * from plexor_synthetic(3000, 'text30000')");
    std::vector<char> text(30001);
    SQLLEN length = 0;
    int rows = 0;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_CHAR, text.data(), static_cast<SQLLEN>(text.size()), &length),
                  SQL_SUCCESS);
        ASSERT_EQ(length, 30000);
        ASSERT_EQ(text[29999], 'a' + rows % 26) << "row " << rows;
        ++rows;
    }
    EXPECT_EQ(rows, 3000);
    const std::vector<long> asked = askedRows(server(), before);
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[0], 64);
    for (size_t i = 2; i < asked.size(); ++i) {
        EXPECT_GE(asked[i], 30) << "block " << i;
        EXPECT_LE(asked[i], 36) << "block " << i;
    }
}

// The next block is asked for as soon as one arrives. Another statement's
// requests and closing the cursor read its reply off the connection first,
// so every reply still reaches its own request.
TEST_F(QueryTest, TheBlockAskedForAheadNeverCrossesAnotherRequest) {
    const size_t before = server().requests("FetchResults").size();
    exec(stmt, "select * from plexor_synthetic(5000)");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLHSTMT other = newStatement();
    exec(other, "select id from all_types order by id");
    EXPECT_EQ(server().requests("FetchResults").size() - before, 2u)
        << "the second block was asked for ahead";
    ASSERT_EQ(SQLFetch(other), SQL_SUCCESS);
    EXPECT_EQ(cellText(other, 1), "1");
    int rows = 1;
    SQLINTEGER value = -1;
    SQLLEN indicator = 0;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, &indicator), SQL_SUCCESS);
        ASSERT_EQ(value, rows++);
    }
    EXPECT_EQ(rows, 5000);

    exec(stmt, "select * from plexor_synthetic(5000)");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);  // with a block in flight
    exec(stmt, "select 7");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(cellText(stmt, 1), "7");
    EXPECT_EQ(SQLFetch(other), SQL_SUCCESS);
    EXPECT_EQ(cellText(other, 1), "2");
    SQLFreeHandle(SQL_HANDLE_STMT, other);
}

TEST_F(QueryTest, TwoStatementsOfOneConnectionAlternate) {
    exec(stmt, "select * from plexor_synthetic(12000)");
    SQLHSTMT third = newStatement();
    exec(third, "select * from plexor_synthetic(12000)");
    for (int i = 0; i < 12000; ++i) {
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(third), SQL_SUCCESS);
        SQLINTEGER a = -1, b = -1;
        SQLLEN ind;
        ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &a, 0, &ind), SQL_SUCCESS);
        ASSERT_EQ(SQLGetData(third, 1, SQL_C_SLONG, &b, 0, &ind), SQL_SUCCESS);
        ASSERT_EQ(a, i);
        ASSERT_EQ(b, i);
    }
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    EXPECT_EQ(SQLFetch(third), SQL_NO_DATA);
}

TEST_F(QueryTest, CancelFromAnotherThreadStopsASlowQuery) {
    // Until the query has reached the server there is nothing to cancel, so
    // the second thread keeps trying; the lock keeps its last try from
    // landing after the query has returned (the Driver Manager would then
    // empty the statement's diagnostics).
    std::mutex lock;
    bool returned = false;
    std::thread canceller([&] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::lock_guard<std::mutex> guard(lock);
            if (returned) return;
            EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"-- plexor:sleep 30000\nselect 1", SQL_NTS);
    std::string state;
    {
        std::lock_guard<std::mutex> guard(lock);
        returned = true;
        state = dm::firstState(SQL_HANDLE_STMT, stmt);
    }
    canceller.join();
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(state, "HY008");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
    exec(stmt, "select 1");  // the statement is usable again
}

// SQLCancel may come from a second thread while a call of the statement's
// own runs and posts to its diagnostics, so it posts none itself: a cancel
// the server refuses fails on its code alone.
TEST_F(QueryTest, ARefusedCancelFailsWithoutARecord) {
    SQLRETURN cancelled = SQL_SUCCESS;
    SQLINTEGER count = -1;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        cancelled = SQLCancel(stmt);
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &count, 0, nullptr);
    });
    exec(stmt, "-- plexor:sleep 1500\n-- plexor:fail CancelOperation 7 HY000 not now\nselect 1");
    canceller.join();
    EXPECT_EQ(cancelled, SQL_ERROR);
    EXPECT_EQ(count, 0);
}

// With nothing running, SQLCancel leaves the statement alone (ODBC 3): the
// server is asked nothing and the open result reads on in the driver. The
// Driver Manager (unixODBC) closes its own view of the cursor all the same,
// so its SQLFetch refuses with HY010 until the statement runs again.
TEST_F(QueryTest, ACancelBetweenFetchesAsksTheServerNothing) {
    exec(stmt, "select * from plexor_synthetic(5000)");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    const size_t cancelsBefore = server().requests("CancelOperation").size();
    EXPECT_EQ(SQLCancel(stmt), SQL_SUCCESS);
    EXPECT_EQ(server().requests("CancelOperation").size(), cancelsBefore);
    EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
    EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, stmt), "HY010");
    exec(stmt, "select 1");
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
}

TEST_F(QueryTest, TheWaitDoesNotFloodTheServer) {
    const size_t before = server().requests("GetOperationStatus").size();
    exec(stmt, "-- plexor:sleep 1000\nselect 1");
    const size_t polls = server().requests("GetOperationStatus").size() - before;
    // A server that answers at once: a pause that grows to 10 ms allows about
    // a hundred polls in a second, not thousands.
    EXPECT_GE(polls, 2u);
    EXPECT_LE(polls, 160u);
}

TEST_F(QueryTest, ReleasedResultsCloseTheirOperation) {
    const size_t before = server().requests("CloseOperation").size();
    exec(stmt, "select 1");
    EXPECT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
    exec(stmt, "select 2");
    exec(stmt, "select 3");  // re-execution
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    exec(stmt, "select 4");
    EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    stmt = newStatement();
    exec(stmt, "select 5");
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS);  // frees the statement
    EXPECT_EQ(server().requests("CloseOperation").size() - before, 5u);
}

// An array of parameters: SQLRowCount counts the rows of every run together.
TEST_F(QueryTest, RowCountOfAnArrayOfParametersIsTheirSum) {
    exec(stmt, "drop table if exists counted_rows");
    exec(stmt, "create table counted_rows (x int)");
    exec(stmt, "insert into counted_rows values (11)");
    SQLINTEGER values[4] = {7, 8, 9, 11};
    SQLLEN lengths[4] = {0, 0, 0, 0};
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(4), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, values, 0, lengths),
              SQL_SUCCESS);
    const std::pair<const char*, SQLLEN> cases[] = {
        {"insert into counted_rows values (?)", 4},   // one multi-row INSERT
        {"delete from counted_rows where x = ?", 5},  // one statement a row; 11 twice
    };
    for (const auto& [sql, expected] : cases) {
        exec(stmt, sql);
        SQLLEN count = 99;
        EXPECT_EQ(SQLRowCount(stmt, &count), SQL_SUCCESS);
        EXPECT_EQ(count, expected) << sql;
    }
}

// An ANSI application reaches the driver's ANSI entries, with nothing
// converted on the way: text outside the BMP arrives whole, and a string
// answer cut by a small buffer stays inside it.
TEST_F(QueryTest, AnsiEntriesTakeAndGiveUtf8) {
    exec(stmt, "select '\xF0\x9F\x98\x80 ok'");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(cellText(stmt, 1), "\xF0\x9F\x98\x80 ok");
    char name[64] = {};
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name, &length), SQL_SUCCESS);
    ASSERT_GT(length, 4);
    char cut[8];
    std::memset(cut, 0xAB, sizeof cut);
    EXPECT_EQ(SQLGetInfo(dbc, SQL_DBMS_NAME, cut, 4, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::string(cut), std::string(name, 3));
    EXPECT_EQ(static_cast<unsigned char>(cut[4]), 0xAB) << "written past the buffer";
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(name)));
}

// A server error is SQL_ERROR under the server's SQLSTATE when it is one of
// an error, else 42000 for a statement refused at compile and HY000 for
// anything else; the server's code and message follow.
TEST_F(QueryTest, ServerErrorsCarryTheServersState) {
    struct Case {
        const char* sql;
        const char* state;
        const char* diagnostic;
    };
    const Case cases[] = {
        {"select * from no_such_table", "42000", "no_such_table"},
        {"-- plexor:end ERROR 10001 42S02 Table not found: t\nselect 1", "42S02",
         "10001 [Korvane Vendrel ODBC Driver]Table not found: t"},
        {"-- plexor:end ERROR 7 01000 a warning class is no error\nselect 1", "HY000",
         "7 [Korvane Vendrel ODBC Driver]a warning class is no error"},
        {"-- plexor:end ERROR 8 - no state\nselect 1", "HY000", "8 [Korvane Vendrel ODBC Driver]no state"},
        {"-- plexor:end ERROR 40000 - Error while compiling statement: FAILED: late\nselect 1", "42000",
         "Error while compiling statement: FAILED: late"},
        {"-- plexor:fail ExecuteStatement 9 - refused\nselect 1", "42000",
         "9 [Korvane Vendrel ODBC Driver]refused"},
        {"-- plexor:fail ExecuteStatement 9 22012 divided\nselect 1", "22012", "divided"},
        {"-- plexor:exception ExecuteStatement broken\nselect 1", "HY000", "broken"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SQLExecDirect(stmt, dm::sqlText(c.sql), SQL_NTS), SQL_ERROR) << c.sql;
        EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, stmt), c.state) << c.sql;
        const std::string diagnostics = dm::diagnostics(SQL_HANDLE_STMT, stmt);
        EXPECT_NE(diagnostics.find(c.diagnostic), std::string::npos) << c.sql << ": " << diagnostics;
    }
    // A failure while fetching.
    ASSERT_EQ(
        SQLExecDirect(stmt, dm::sqlText("-- plexor:fail FetchResults 42 - disk on fire\nselect 1"), SQL_NTS),
        SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
    EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, stmt), "HY000");
    EXPECT_NE(dm::diagnostics(SQL_HANDLE_STMT, stmt).find("disk on fire"), std::string::npos);
}

// The connection dies while a block is read: the rowset that ran into it
// keeps its rows with their statuses and a 08S01 warning; every call after it
// fails with 08S01 (node's odbc ignores the warning and used to read only a
// later fetch's 24000 "No open server result").
TEST_F(QueryTest, EveryFetchAfterTheConnectionDiedSaysSo) {
    constexpr SQLULEN kRowset = 50;  // the first block holds 64 rows
    SQLINTEGER values[kRowset];
    SQLUSMALLINT statuses[kRowset];
    SQLULEN fetched = 0;
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kRowset), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, values, 0, nullptr), SQL_SUCCESS);
    exec(stmt, "-- plexor:drop FetchResults#2\nselect * from plexor_synthetic(1000)");
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(fetched, kRowset);
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(fetched, 14u);
    EXPECT_EQ(statuses[13], SQL_ROW_SUCCESS);
    EXPECT_EQ(statuses[14], SQL_ROW_NOROW);
    EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, stmt), "08S01");
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
        EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, stmt), "08S01");
    }
    EXPECT_EQ(SQLCloseCursor(stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(stmt, dm::sqlText("select 1"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, stmt), "08S01");
}

TEST_F(QueryTest, ResultProtocolForLoopingClients) {
    exec(stmt, "select 1 union all select 2");
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(cellText(stmt, 1), "1");
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0), SQL_ERROR);
    EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, stmt), "HY106");
    EXPECT_EQ(SQLMoreResults(stmt), SQL_NO_DATA);
    // Nothing is ever pending: both completions succeed.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_ENV, env, SQL_ROLLBACK), SQL_SUCCESS);

    exec(stmt, "create table if not exists scratch (x int)");
    SQLSMALLINT columns = -1;
    EXPECT_EQ(SQLNumResultCols(stmt, &columns), SQL_SUCCESS);
    EXPECT_EQ(columns, 0);
}

TEST_F(QueryTest, PreparedTextRunsEachTimeItIsExecuted) {
    ASSERT_EQ(SQLPrepare(stmt, (SQLCHAR*)"select * from `sales.web`.`orders` order by order_id", SQL_NTS),
              SQL_SUCCESS);
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        EXPECT_EQ(cellText(stmt, 1), "1001");
        // Closing the cursor keeps the prepared text.
        ASSERT_EQ(run == 0 ? SQLCloseCursor(stmt) : SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    }
    const auto executed = server().requests("ExecuteStatement");
    EXPECT_NE(executed.back().find("--OSTREL ODBC DRIVER\\nselect * from `sales`.`web`.`orders`"),
              std::string::npos)
        << executed.back();
}

}  // namespace
