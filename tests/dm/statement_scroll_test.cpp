// The static cursor through the Driver Manager: every fetch orientation with
// ODBC's rules at both ends of the result, rowsets across the server's
// blocks, SQLGetData on the row scrolled to, and the cursor attributes.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dm_connection.h"

namespace {

using dm::cellText;
using dm::exec;

class ScrollTest : public dm::ConnectedTest {
  protected:
    static void SetUpTestSuite() {
        dm::ConnectedTest::SetUpTestSuite();
        startServer(recordingOptions());
    }

    void useStaticCursor() {
        ASSERT_EQ(
            SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
            SQL_SUCCESS);
    }
    void setRowsetSize(SQLULEN size) {
        ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(size), 0),
                  SQL_SUCCESS);
    }
    SQLULEN rowNumber() {
        SQLULEN number = 99;
        EXPECT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_NUMBER, &number, 0, nullptr), SQL_SUCCESS);
        return number;
    }
};

// One cursor over 7 rows (ids 0 to 6) in blocks of 3, a rowset of 3 rows
// bound by column: each move from where the one before left the cursor.
TEST_F(ScrollTest, EveryMoveFollowsOdbcsPositioningRules) {
    useStaticCursor();
    setRowsetSize(3);
    SQLINTEGER ids[3] = {};
    SQLLEN lengths[3] = {};
    SQLUSMALLINT statuses[3] = {};
    SQLULEN fetched = 0;
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, lengths), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, statuses, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    exec(stmt, "-- plexor:fetch-limit 3\nselect * from plexor_synthetic(7)");

    constexpr SQLLEN kSmallest = std::numeric_limits<SQLLEN>::min();
    constexpr SQLLEN kLargest = std::numeric_limits<SQLLEN>::max();
    struct Move {
        const char* what;
        SQLSMALLINT orientation;
        SQLLEN offset;
        SQLRETURN result;
        const char* state;             // the first record's, "" for none
        std::vector<SQLINTEGER> rows;  // the ids delivered
    };
    const Move moves[] = {
        {"next from before the start", SQL_FETCH_NEXT, 0, SQL_SUCCESS, "", {0, 1, 2}},
        {"next into the second block", SQL_FETCH_NEXT, 0, SQL_SUCCESS, "", {3, 4, 5}},
        {"next overlapping the end", SQL_FETCH_NEXT, 0, SQL_SUCCESS, "", {6}},
        {"next after the last rowset", SQL_FETCH_NEXT, 0, SQL_NO_DATA, "", {}},
        {"next after the end", SQL_FETCH_NEXT, 0, SQL_NO_DATA, "", {}},
        {"relative back from after the end counts from the end",
         SQL_FETCH_RELATIVE,
         -2,
         SQL_SUCCESS,
         "",
         {5, 6}},
        {"prior a whole rowset", SQL_FETCH_PRIOR, 0, SQL_SUCCESS, "", {2, 3, 4}},
        {"prior past the first row stops at it",
         SQL_FETCH_PRIOR,
         0,
         SQL_SUCCESS_WITH_INFO,
         "01S06",
         {0, 1, 2}},
        {"prior from the first row", SQL_FETCH_PRIOR, 0, SQL_NO_DATA, "", {}},
        {"prior before the start", SQL_FETCH_PRIOR, 0, SQL_NO_DATA, "", {}},
        {"relative forward from before the start", SQL_FETCH_RELATIVE, 2, SQL_SUCCESS, "", {1, 2, 3}},
        {"relative back within a rowset of the start",
         SQL_FETCH_RELATIVE,
         -3,
         SQL_SUCCESS_WITH_INFO,
         "01S06",
         {0, 1, 2}},
        {"relative zero fetches the rowset again", SQL_FETCH_RELATIVE, 0, SQL_SUCCESS, "", {0, 1, 2}},
        {"absolute from the end", SQL_FETCH_ABSOLUTE, -1, SQL_SUCCESS, "", {6}},
        {"absolute before the start", SQL_FETCH_ABSOLUTE, -9, SQL_NO_DATA, "", {}},
        {"absolute from the start", SQL_FETCH_ABSOLUTE, 4, SQL_SUCCESS, "", {3, 4, 5}},
        {"relative back further than a rowset", SQL_FETCH_RELATIVE, -5, SQL_NO_DATA, "", {}},
        {"last", SQL_FETCH_LAST, 0, SQL_SUCCESS, "", {4, 5, 6}},
        {"absolute past the end", SQL_FETCH_ABSOLUTE, 8, SQL_NO_DATA, "", {}},
        {"prior from after the end", SQL_FETCH_PRIOR, 0, SQL_SUCCESS, "", {4, 5, 6}},
        {"first", SQL_FETCH_FIRST, 0, SQL_SUCCESS, "", {0, 1, 2}},
        {"relative forward", SQL_FETCH_RELATIVE, 5, SQL_SUCCESS, "", {5, 6}},
        {"absolute zero", SQL_FETCH_ABSOLUTE, 0, SQL_NO_DATA, "", {}},
        // Offsets at the ends of SQLLEN's range.
        {"absolute by the smallest offset", SQL_FETCH_ABSOLUTE, kSmallest, SQL_NO_DATA, "", {}},
        {"absolute by the largest offset", SQL_FETCH_ABSOLUTE, kLargest, SQL_NO_DATA, "", {}},
        {"last again", SQL_FETCH_LAST, 0, SQL_SUCCESS, "", {4, 5, 6}},
        {"relative by the smallest offset", SQL_FETCH_RELATIVE, kSmallest, SQL_NO_DATA, "", {}},
        {"relative by the largest offset from before the start",
         SQL_FETCH_RELATIVE,
         kLargest,
         SQL_NO_DATA,
         "",
         {}},
        {"relative by the smallest offset from after the end",
         SQL_FETCH_RELATIVE,
         kSmallest,
         SQL_NO_DATA,
         "",
         {}},
        {"first again", SQL_FETCH_FIRST, 0, SQL_SUCCESS, "", {0, 1, 2}},
        {"relative by the largest offset", SQL_FETCH_RELATIVE, kLargest, SQL_NO_DATA, "", {}},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE(move.what);
        ids[0] = ids[1] = ids[2] = -1;
        EXPECT_EQ(SQLFetchScroll(stmt, move.orientation, move.offset), move.result)
            << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, stmt), move.state);
        ASSERT_EQ(fetched, move.rows.size());
        for (size_t k = 0; k < 3; ++k) {
            const bool delivered = k < move.rows.size();
            EXPECT_EQ(statuses[k], delivered ? SQL_ROW_SUCCESS : SQL_ROW_NOROW) << k;
            EXPECT_EQ(ids[k], delivered ? move.rows[k] : -1) << k;
        }
        if (!move.rows.empty()) EXPECT_EQ(rowNumber(), static_cast<SQLULEN>(move.rows[0] + 1));
    }
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_BOOKMARK, 0), SQL_ERROR);
    EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, stmt), "HY106");
}

// A rowset larger than the result: a move back past the start begins at row
// 1 (01S06). SQLFetch moves on from where a scroll left the cursor, by the
// rowset size of the fetch before, and PRIOR goes back by the new one.
TEST_F(ScrollTest, RowsetsLargerThanTheResult) {
    useStaticCursor();
    setRowsetSize(10);
    SQLINTEGER ids[10] = {};
    SQLULEN fetched = 0;
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    exec(stmt, "-- plexor:fetch-limit 3\nselect * from plexor_synthetic(7)");
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, -9), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, stmt), "01S06");
    EXPECT_EQ(fetched, 7u);
    EXPECT_EQ(ids[6], 6);
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0), SQL_NO_DATA);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(fetched, 7u);
    EXPECT_EQ(ids[0], 0);
    setRowsetSize(2);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0), SQL_SUCCESS);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(ids[0], 5);
    EXPECT_EQ(ids[1], 6);
}

// SQLGetData reads the row the cursor is on, whichever block holds it, and
// the server is asked for rows only as far as the cursor has gone.
TEST_F(ScrollTest, GetDataReadsTheRowScrolledTo) {
    useStaticCursor();
    const size_t asked = server().requests("FetchResults").size();
    exec(stmt, "-- plexor:fetch-limit 3\nselect * from plexor_synthetic(40)");
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 5), SQL_SUCCESS);
    EXPECT_EQ(cellText(stmt, 1), "4");
    const std::string fifth = cellText(stmt, 4);
    EXPECT_LT(server().requests("FetchResults").size() - asked, 5u);  // 2 blocks, and one asked ahead
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_LAST, 0), SQL_SUCCESS);
    EXPECT_EQ(cellText(stmt, 1), "39");
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS);
    EXPECT_EQ(cellText(stmt, 1), "0");
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_RELATIVE, 4), SQL_SUCCESS);
    EXPECT_EQ(cellText(stmt, 1), "4");
    EXPECT_EQ(cellText(stmt, 4), fifth);
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0), SQL_SUCCESS);
    EXPECT_EQ(cellText(stmt, 1), "3");

    // SQL_ATTR_MAX_ROWS ends a static result too.
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(5), 0), SQL_SUCCESS);
    exec(stmt, "-- plexor:fetch-limit 3\nselect * from plexor_synthetic(40)");
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_LAST, 0), SQL_SUCCESS);
    EXPECT_EQ(cellText(stmt, 1), "4");
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 6), SQL_NO_DATA);
}

// A block the server fails to send fails the fetch that needs it and leaves
// the cursor on the row it was on, with the rows read before still there.
TEST_F(ScrollTest, AFailedBlockLeavesTheCursorAndTheRowsRead) {
    useStaticCursor();
    exec(stmt,
         "-- plexor:fetch-limit 3\n-- plexor:fail FetchResults#3 42 HY000 disk on fire\n"
         "select * from plexor_synthetic(12)");
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 5), SQL_SUCCESS);
    EXPECT_EQ(SQLFetchScroll(stmt, SQL_FETCH_LAST, 0), SQL_ERROR);
    EXPECT_NE(dm::diagnostics(SQL_HANDLE_STMT, stmt).find("disk on fire"), std::string::npos);
    EXPECT_EQ(rowNumber(), 5u);
    EXPECT_EQ(cellText(stmt, 1), "4");
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_PRIOR, 0), SQL_SUCCESS);
    EXPECT_EQ(cellText(stmt, 1), "3");
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS);
    EXPECT_EQ(cellText(stmt, 1), "0");
}

// Rowsets of 5 rows over blocks of 7 move in every direction, each row with
// its text columns as a forward-only read gave them: the kept blocks' strings
// are found again whichever block a move shows, and SQLGetData reads them too.
TEST_F(ScrollTest, MovesOverManyBlocksDeliverTheirOwnRows) {
    const std::string query = "-- plexor:fetch-limit 7\nselect * from plexor_synthetic(200)";
    exec(stmt, query);
    const dm::Rows forward = dm::fetchAll(stmt);
    ASSERT_EQ(forward.size(), 200u);
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);

    useStaticCursor();
    setRowsetSize(5);
    constexpr SQLLEN kWidth = 40;
    SQLINTEGER ids[5] = {};
    char texts[5][kWidth] = {}, stamps[5][kWidth] = {};
    SQLLEN textLengths[5] = {}, stampLengths[5] = {};
    SQLULEN fetched = 0;
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 4, SQL_C_CHAR, texts, kWidth, textLengths), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt, 5, SQL_C_CHAR, stamps, kWidth, stampLengths), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    exec(stmt, query);
    struct Move {
        SQLSMALLINT orientation;
        SQLLEN offset;
        int first;  // the rowset's first id
    };
    const Move moves[] = {
        {SQL_FETCH_ABSOLUTE, 33, 32}, {SQL_FETCH_LAST, 0, 195},     {SQL_FETCH_PRIOR, 0, 190},
        {SQL_FETCH_RELATIVE, -97, 93}, {SQL_FETCH_FIRST, 0, 0},     {SQL_FETCH_NEXT, 0, 5},
        {SQL_FETCH_ABSOLUTE, -64, 136}, {SQL_FETCH_RELATIVE, 11, 147}, {SQL_FETCH_ABSOLUTE, 6, 5},
        {SQL_FETCH_RELATIVE, 180, 185}, {SQL_FETCH_PRIOR, 0, 180},  {SQL_FETCH_ABSOLUTE, 70, 69},
    };
    for (const Move& move : moves) {
        SCOPED_TRACE("to id " + std::to_string(move.first));
        ASSERT_EQ(SQLFetchScroll(stmt, move.orientation, move.offset), SQL_SUCCESS)
            << dm::diagnostics(SQL_HANDLE_STMT, stmt);
        ASSERT_EQ(fetched, 5u);
        for (size_t k = 0; k < 5; ++k) {
            const dm::Row& expected = forward[static_cast<size_t>(move.first) + k];
            EXPECT_EQ(std::to_string(ids[k]), expected[0]);
            EXPECT_EQ(textLengths[k] == SQL_NULL_DATA ? dm::kNull : std::string(texts[k]), expected[3]);
            EXPECT_EQ(std::string(stamps[k]), expected[4]);
        }
    }
    // SQLGetData reads the rowset's first row, as a one-row rowset shows it.
    ASSERT_EQ(SQLFreeStmt(stmt, SQL_UNBIND), SQL_SUCCESS);
    setRowsetSize(1);
    for (const SQLLEN absolute : {199, 1, 120, 8}) {
        ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, absolute), SQL_SUCCESS);
        EXPECT_EQ(dm::rowText(stmt), forward[static_cast<size_t>(absolute - 1)]);
    }
}

// A static cursor that would keep more than STATICCURSORMAXMB fails the move
// that needs more rows with HY001 instead of taking the memory; the rows read
// before stay reachable, it reads no further, and the statement closes and
// runs the next query as usual.
TEST_F(ScrollTest, BeyondStaticCursorMaxMbAMoveFailsWithHY001) {
    dm::Connection limited;
    ASSERT_TRUE(SQL_SUCCEEDED(limited.driverConnect(dm::driverString(server()) + ";STATICCURSORMAXMB=1")))
        << limited.diag();
    SQLHSTMT scrolling = limited.newStatement();
    ASSERT_EQ(SQLSetStmtAttr(scrolling, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC),
                             0),
              SQL_SUCCESS);
    exec(scrolling, "select * from plexor_synthetic(100000)");  // about 6 MB
    ASSERT_EQ(SQLFetchScroll(scrolling, SQL_FETCH_ABSOLUTE, 10), SQL_SUCCESS);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(SQLFetchScroll(scrolling, SQL_FETCH_LAST, 0), SQL_ERROR);
        EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, scrolling), "HY001");
        EXPECT_NE(dm::diagnostics(SQL_HANDLE_STMT, scrolling).find("static cursor would exceed 1 MB"),
                  std::string::npos)
            << dm::diagnostics(SQL_HANDLE_STMT, scrolling);
        EXPECT_EQ(cellText(scrolling, 1), "9");  // still on the row it was on
    }
    ASSERT_EQ(SQLFetchScroll(scrolling, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(cellText(scrolling, 1), "10");
    EXPECT_EQ(SQLFetchScroll(scrolling, SQL_FETCH_ABSOLUTE, 90000), SQL_ERROR);
    EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, scrolling), "HY001");

    ASSERT_EQ(SQLCloseCursor(scrolling), SQL_SUCCESS);
    exec(scrolling, "select * from plexor_synthetic(3)");
    EXPECT_EQ(dm::fetchAll(scrolling).size(), 3u);
    // Within the limit a static cursor reads its whole result.
    exec(scrolling, "select * from plexor_synthetic(5000)");
    ASSERT_EQ(SQLFetchScroll(scrolling, SQL_FETCH_LAST, 0), SQL_SUCCESS);
    EXPECT_EQ(cellText(scrolling, 1), "4999");
}

// An ODBC 2 application's static cursor: SQLSetScrollOptions (which the
// Driver Manager maps by the static cursor's SQLGetInfo attributes) and
// SQLExtendedFetch, which moves as SQLFetchScroll does, with its row count and
// statuses in the buffers it is passed.
TEST_F(ScrollTest, AnOdbc2ApplicationScrollsWithExtendedFetch) {
    ASSERT_TRUE(SQL_SUCCEEDED(connect(SQL_OV_ODBC2)));
    ASSERT_EQ(SQLSetScrollOptions(stmt, SQL_CONCUR_READ_ONLY, SQL_SCROLL_STATIC, 2), SQL_SUCCESS)
        << dm::diagnostics(SQL_HANDLE_STMT, stmt);
    SQLINTEGER ids[2] = {};
    SQLULEN attributeFetched = 99, fetched = 0;
    SQLUSMALLINT statuses[2] = {};
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &attributeFetched, 0), SQL_SUCCESS);
    exec(stmt, "select * from plexor_synthetic(5)");
    ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_ABSOLUTE, 4, &fetched, statuses), SQL_SUCCESS);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(ids[0], 3);
    EXPECT_EQ(ids[1], 4);
    EXPECT_EQ(statuses[1], SQL_ROW_SUCCESS);
    ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, statuses), SQL_NO_DATA);
    ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_LAST, 0, &fetched, statuses), SQL_SUCCESS);
    EXPECT_EQ(ids[0], 3);
    EXPECT_EQ(attributeFetched, 99u);
}

// SQLExtendedFetch's rowset is SQL_ROWSET_SIZE rows, SQLFetchScroll's
// SQL_ATTR_ROW_ARRAY_SIZE: arrays sized for one are never written past by
// the other.
TEST_F(ScrollTest, ExtendedFetchTakesTheRowsetSizeNotTheRowArraySize) {
    setRowsetSize(3);
    SQLINTEGER ids[4] = {-1, -1, -1, -1};
    SQLUSMALLINT statuses[4] = {99, 99, 99, 99};
    SQLULEN fetched = 0;
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, ids, 0, nullptr), SQL_SUCCESS);
    exec(stmt, "select * from plexor_synthetic(9)");
    ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, statuses), SQL_SUCCESS);
    EXPECT_EQ(fetched, 1u) << "SQL_ROWSET_SIZE is 1 until it is set";
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], -1);
    EXPECT_EQ(statuses[1], 99);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ROWSET_SIZE, reinterpret_cast<SQLPOINTER>(2), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLExtendedFetch(stmt, SQL_FETCH_NEXT, 0, &fetched, statuses), SQL_SUCCESS);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 2);
    EXPECT_EQ(ids[2], -1);
    EXPECT_EQ(statuses[2], 99);
    SQLULEN size = 0;
    ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(size, 3u);
    ASSERT_EQ(SQLGetStmtAttr(stmt, SQL_ROWSET_SIZE, &size, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(size, 2u);
}

// A result the driver builds (a catalog function) scrolls as well.
TEST_F(ScrollTest, ACatalogResultScrolls) {
    useStaticCursor();
    ASSERT_EQ(SQLTables(stmt, nullptr, 0, nullptr, 0, dm::sqlText("%"), SQL_NTS, nullptr, 0), SQL_SUCCESS);
    const dm::Rows all = dm::fetchAll(stmt);
    ASSERT_GE(all.size(), 2u);
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_LAST, 0), SQL_SUCCESS);
    EXPECT_EQ(dm::rowText(stmt), all.back());
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_ABSOLUTE, 1), SQL_SUCCESS);
    EXPECT_EQ(dm::rowText(stmt), all.front());
}

// The cursor attributes stay consistent: static is kept, and scrollable or
// insensitive asks for it; keyset-driven and dynamic become static (01S02).
// A forward-only cursor moves only forward.
TEST_F(ScrollTest, CursorAttributesAgree) {
    auto attr = [&](SQLINTEGER attribute) {
        SQLULEN value = 99;
        EXPECT_EQ(SQLGetStmtAttr(stmt, attribute, &value, 0, nullptr), SQL_SUCCESS);
        return value;
    };
    struct Case {
        SQLINTEGER attribute;
        SQLULEN value;
        SQLRETURN result;
        bool scrolls;  // the cursor used: static (scrollable, insensitive) or forward-only
    };
    const Case cases[] = {
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC, SQL_SUCCESS, true},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY, SQL_SUCCESS, false},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN, SQL_SUCCESS_WITH_INFO, true},
        {SQL_ATTR_CURSOR_SCROLLABLE, SQL_NONSCROLLABLE, SQL_SUCCESS, false},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_DYNAMIC, SQL_SUCCESS_WITH_INFO, true},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY, SQL_SUCCESS, false},
        {SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE, SQL_SUCCESS, true},
        {SQL_ATTR_CURSOR_SENSITIVITY, SQL_SENSITIVE, SQL_SUCCESS_WITH_INFO, true},
        {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY, SQL_SUCCESS, false},
        {SQL_ATTR_CURSOR_SENSITIVITY, SQL_INSENSITIVE, SQL_SUCCESS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.attribute) + " = " + std::to_string(c.value));
        EXPECT_EQ(SQLSetStmtAttr(stmt, c.attribute, reinterpret_cast<SQLPOINTER>(c.value), 0), c.result);
        if (c.result == SQL_SUCCESS_WITH_INFO) EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, stmt), "01S02");
        EXPECT_EQ(attr(SQL_ATTR_CURSOR_TYPE), c.scrolls ? SQL_CURSOR_STATIC : SQL_CURSOR_FORWARD_ONLY);
        EXPECT_EQ(attr(SQL_ATTR_CURSOR_SCROLLABLE), c.scrolls ? SQL_SCROLLABLE : SQL_NONSCROLLABLE);
        EXPECT_EQ(attr(SQL_ATTR_CURSOR_SENSITIVITY), c.scrolls ? SQL_INSENSITIVE : SQL_UNSPECIFIED);
    }
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(77), 0), SQL_ERROR);
    EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, stmt), "HY024");

    // Forward-only: the next rowset only, as before.
    ASSERT_EQ(
        SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0),
        SQL_SUCCESS);
    exec(stmt, "select * from plexor_synthetic(3)");
    for (SQLSMALLINT orientation :
         {SQL_FETCH_PRIOR, SQL_FETCH_FIRST, SQL_FETCH_LAST, SQL_FETCH_ABSOLUTE, SQL_FETCH_RELATIVE}) {
        EXPECT_EQ(SQLFetchScroll(stmt, orientation, 1), SQL_ERROR) << orientation;
        EXPECT_EQ(dm::firstState(SQL_HANDLE_STMT, stmt), "HY106") << orientation;
    }
    ASSERT_EQ(SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0), SQL_SUCCESS);
    EXPECT_EQ(cellText(stmt, 1), "0");
}

}  // namespace
