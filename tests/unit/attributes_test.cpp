// Environment, connection and statement attributes, and cursor names.
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/text.h"
#include "connection/session.h"
#include "statement/descriptors.h"
#include "statement_support.h"
#include "unit_support.h"

using plexor::driver::DiagList;
using plexor::driver::DiagRecord;
using plexor::driver::Descriptor;
using plexor::driver::toUtf8;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

SQLPOINTER asValue(intptr_t number) { return reinterpret_cast<SQLPOINTER>(number); }

std::vector<std::string> sqlStates(const DiagList& list) {
    std::vector<std::string> out;
    for (const DiagRecord& r : list.records) out.emplace_back(r.sqlState);
    return out;
}

// A value read back is filled over bytes set to 0xA5 first, so a getter that
// writes fewer bytes than the attribute's width shows.
template <typename T>
T filled() {
    T value;
    std::memset(&value, 0xA5, sizeof value);
    return value;
}

class Attributes : public StatementTest {
  protected:
    SQLUINTEGER connectAttr(SQLINTEGER attribute) {
        auto value = filled<SQLUINTEGER>();
        EXPECT_EQ(SQLGetConnectAttr(dbc_, attribute, &value, 0, nullptr), SQL_SUCCESS) << attribute;
        return value;
    }
    SQLULEN stmtAttr(SQLINTEGER attribute) {
        auto value = filled<SQLULEN>();
        EXPECT_EQ(SQLGetStmtAttr(stmt_, attribute, &value, 0, nullptr), SQL_SUCCESS) << attribute;
        return value;
    }
};

// ---- Environment ----

TEST_F(Attributes, EnvironmentAttributesAreStoredAndAnswered) {
    struct Case {
        SQLINTEGER attribute;
        SQLINTEGER initial;
        SQLINTEGER set;
    };
    // The Driver Manager passes on the version the application asked for
    // (2 for isql) and reads it back: it must come back unchanged.
    for (const Case& c :
         {Case{SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3, SQL_OV_ODBC2},
          Case{SQL_ATTR_CONNECTION_POOLING, 0, SQL_CP_ONE_PER_HENV},
          Case{SQL_ATTR_CP_MATCH, 0, SQL_CP_RELAXED_MATCH}, Case{SQL_ATTR_OUTPUT_NTS, SQL_TRUE, 0}}) {
        SQLINTEGER value = -1;
        ASSERT_EQ(SQLGetEnvAttr(env_, c.attribute, &value, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(value, c.initial) << c.attribute;
        ASSERT_EQ(SQLSetEnvAttr(env_, c.attribute, asValue(c.set), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLGetEnvAttr(env_, c.attribute, &value, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(value, c.set) << c.attribute;
    }
}

// No box, but a record: the Driver Manager keeps most environment attributes
// itself, so only a direct caller meets these.
TEST_F(Attributes, UnknownEnvironmentAttributesFailWithARecord) {
    SQLINTEGER value = 0;
    auto& env = *static_cast<plexor::driver::Environment*>(env_);
    EXPECT_EQ(SQLSetEnvAttr(env_, 999, asValue(1), 0), SQL_ERROR);
    EXPECT_THAT(records(env.diag), ElementsAre("HY092 Invalid attribute identifier: 999"));
    EXPECT_EQ(SQLGetEnvAttr(env_, 999, &value, 0, nullptr), SQL_ERROR);
    EXPECT_THAT(records(env.diag), ElementsAre("HY092 Invalid attribute identifier: 999"));
    EXPECT_THAT(platform_.boxTexts(), IsEmpty());
}

// ---- Connection ----

TEST_F(Attributes, ConnectionAttributesStartAtTheirDefaults) {
    EXPECT_EQ(connectAttr(SQL_ATTR_AUTOCOMMIT), SQL_AUTOCOMMIT_ON);
    EXPECT_EQ(connectAttr(SQL_ATTR_ACCESS_MODE), SQL_MODE_READ_ONLY);
    EXPECT_EQ(connectAttr(SQL_ATTR_AUTO_IPD), SQL_FALSE);
    EXPECT_EQ(connectAttr(SQL_ATTR_TXN_ISOLATION), 0u);
}

TEST_F(Attributes, StoredConnectionAttributesRoundTrip) {
    struct Case {
        SQLINTEGER attribute;
        SQLUINTEGER value;
    };
    for (const Case& c :
         {Case{SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON}, Case{SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_WRITE},
          Case{SQL_ATTR_TXN_ISOLATION, SQL_TXN_READ_COMMITTED}, Case{SQL_ATTR_METADATA_ID, SQL_TRUE}}) {
        ASSERT_EQ(SQLSetConnectAttrW(dbc_, c.attribute, asValue(c.value), 0), SQL_SUCCESS);
        EXPECT_EQ(connectAttr(c.attribute), c.value) << c.attribute;
    }
    // Pointer-wide attributes are answered whole.
    ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_ODBC_CURSORS, asValue(SQL_CUR_USE_ODBC), 0), SQL_SUCCESS);
    auto cursors = filled<SQLULEN>();
    ASSERT_EQ(SQLGetConnectAttr(dbc_, SQL_ATTR_ODBC_CURSORS, &cursors, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(cursors, static_cast<SQLULEN>(SQL_CUR_USE_ODBC));
}

// The server commits every statement: autocommit off is replaced, and says so.
TEST_F(Attributes, AutocommitStaysOn) {
    EXPECT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, asValue(SQL_AUTOCOMMIT_OFF), 0),
              SQL_SUCCESS_WITH_INFO);
    ASSERT_EQ(conn().diag.records.size(), 1u);
    EXPECT_STREQ(conn().diag.records[0].sqlState, "01S02");
    EXPECT_EQ(connectAttr(SQL_ATTR_AUTOCOMMIT), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON));
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK), SQL_SUCCESS);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dbc_, 7), SQL_ERROR);
    EXPECT_THAT(platform_.boxTexts(), IsEmpty());
}

TEST_F(Attributes, TimeoutsAreKept) {
    for (SQLINTEGER attribute : {SQL_ATTR_LOGIN_TIMEOUT, SQL_ATTR_CONNECTION_TIMEOUT}) {
        EXPECT_EQ(connectAttr(attribute), 0u) << "none set";
        ASSERT_EQ(SQLSetConnectAttr(dbc_, attribute, asValue(30), 0), SQL_SUCCESS);
        EXPECT_EQ(connectAttr(attribute), 30u);
    }
    EXPECT_THAT(platform_.boxTexts(), IsEmpty());
}

// SQL_ATTR_ANSI_APP is refused with no record, as ODBC has a driver that
// behaves alike for both kinds of application answer it.
TEST_F(Attributes, PacketSizeIsNotOfferedAndAnsiAppIsRefusedQuietly) {
    SQLUINTEGER size = 0;
    EXPECT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_PACKET_SIZE, asValue(4096), 0), SQL_ERROR);
    EXPECT_THAT(records(conn().diag), ElementsAre("HYC00 SQL_ATTR_PACKET_SIZE - option not implemented"));
    EXPECT_EQ(SQLGetConnectAttr(dbc_, SQL_ATTR_PACKET_SIZE, &size, 0, nullptr), SQL_ERROR);
    EXPECT_THAT(records(conn().diag), ElementsAre("HYC00 SQL_ATTR_PACKET_SIZE - option not implemented"));
    EXPECT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_ANSI_APP, asValue(SQL_AA_FALSE), 0), SQL_ERROR);
    EXPECT_THAT(records(conn().diag), IsEmpty());
    EXPECT_THAT(platform_.boxTexts(), IsEmpty());
}

// Neither kept nor read: setting one must not succeed, reading one writes nothing.
TEST_F(Attributes, UnknownConnectionAttributesFailWithTheirBoxAsARecord) {
    EXPECT_EQ(SQLSetConnectAttr(dbc_, 999, asValue(1), 0), SQL_ERROR);
    const std::string setText = "SQLSetConnectAttr is not recognized, Attr: 999, DataPtr: 0x1, DataSize: 0";
    EXPECT_THAT(platform_.boxTexts(), ElementsAre(setText));
    EXPECT_THAT(records(conn().diag), ElementsAre("HY092 " + setText));
    platform_.clear();
    SQLUINTEGER value = 0;
    EXPECT_EQ(SQLGetConnectAttr(dbc_, 999, &value, 0, nullptr), SQL_ERROR);
    char expected[128];
    std::snprintf(expected, sizeof expected,
                  "SQLGetConnectAttr not recognized, Attr: 999, DataPtr: %p, DataSize: 0",
                  static_cast<void*>(&value));
    EXPECT_THAT(platform_.boxTexts(), ElementsAre(expected));
    EXPECT_THAT(records(conn().diag), ElementsAre(std::string("HY092 ") + expected));
}

TEST_F(Attributes, AConnectionIsDeadWithoutASession) {
    EXPECT_EQ(connectAttr(SQL_ATTR_CONNECTION_DEAD), static_cast<SQLUINTEGER>(SQL_CD_TRUE));
    conn().session = std::make_shared<plexor::connection::Session>(std::make_unique<stmt_test::LoopbackTransport>());
    EXPECT_EQ(connectAttr(SQL_ATTR_CONNECTION_DEAD), static_cast<SQLUINTEGER>(SQL_CD_FALSE));
    conn().session.reset();
}

TEST_F(Attributes, CurrentCatalogIsDefault) {
    char narrow[20];
    SQLINTEGER length = 0;
    ASSERT_EQ(SQLGetConnectAttr(dbc_, SQL_ATTR_CURRENT_CATALOG, narrow, sizeof narrow, &length), SQL_SUCCESS);
    EXPECT_EQ(std::string(narrow), "default");
    EXPECT_EQ(length, 7);
    SQLWCHAR wide[10];
    ASSERT_EQ(SQLGetConnectAttrW(dbc_, SQL_ATTR_CURRENT_CATALOG, wide, 20, &length), SQL_SUCCESS);
    EXPECT_EQ(toUtf8(wide), "default");
    EXPECT_EQ(length, 14);
    // A cut answer says so and still reports the whole length.
    ASSERT_EQ(SQLGetConnectAttrW(dbc_, SQL_ATTR_CURRENT_CATALOG, wide, 8, &length), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(toUtf8(wide), "def");
    EXPECT_EQ(length, 14);
    EXPECT_THAT(sqlStates(conn().diag), ElementsAre("01004"));
}

// ---- Statement ----

TEST_F(Attributes, StoredStatementAttributesRoundTripAtFullWidth) {
    struct Case {
        SQLINTEGER attribute;
        SQLULEN initial;
        SQLULEN value;
    };
    for (const Case& c :
         {Case{SQL_ATTR_RETRIEVE_DATA, SQL_RD_ON, SQL_RD_OFF},
          Case{SQL_ATTR_NOSCAN, SQL_NOSCAN_OFF, SQL_NOSCAN_ON}, Case{SQL_ATTR_KEYSET_SIZE, 0, 50},
          Case{SQL_ATTR_ROW_ARRAY_SIZE, 1, 10}, Case{SQL_ATTR_PARAMSET_SIZE, 1, 4},
          Case{SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, 24}}) {
        EXPECT_EQ(stmtAttr(c.attribute), c.initial) << c.attribute;
        ASSERT_EQ(SQLSetStmtAttr(stmt_, c.attribute, asValue(static_cast<intptr_t>(c.value)), 0),
                  SQL_SUCCESS);
        EXPECT_EQ(stmtAttr(c.attribute), c.value) << c.attribute;
    }
    EXPECT_THAT(platform_.boxTexts(), IsEmpty());
}

// SQL_ROWSET_SIZE is SQLExtendedFetch's (an ODBC 2 application's SQLFetch
// still reads one row); SQL_ATTR_ROW_ARRAY_SIZE is the ARD's, for SQLFetch
// and SQLFetchScroll.
TEST_F(Attributes, RowsetSizeIsExtendedFetchsOwnAndLeavesTheArdArraySize) {
    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ROWSET_SIZE, asValue(7), 0), SQL_SUCCESS);
    EXPECT_EQ(stmtAttr(SQL_ROWSET_SIZE), 7u);
    EXPECT_EQ(stmtAttr(SQL_ATTR_ROW_ARRAY_SIZE), 1u);
    EXPECT_EQ(stmt().ard.arraySize, 1u);
}

TEST_F(Attributes, PointerAttributesLandInTheirDescriptors) {
    SQLUSMALLINT statuses[4];
    SQLULEN processed = 0;
    SQLLEN offset = 0;
    struct Case {
        SQLINTEGER attribute;
        void* pointer;
    };
    const Case cases[] = {
        {SQL_ATTR_ROW_STATUS_PTR, statuses},       {SQL_ATTR_ROWS_FETCHED_PTR, &processed},
        {SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset},   {SQL_ATTR_ROW_OPERATION_PTR, statuses},
        {SQL_ATTR_PARAM_STATUS_PTR, statuses},     {SQL_ATTR_PARAMS_PROCESSED_PTR, &processed},
        {SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SQLSetStmtAttrW(stmt_, c.attribute, c.pointer, SQL_IS_POINTER), SQL_SUCCESS);
        SQLPOINTER read = nullptr;
        ASSERT_EQ(SQLGetStmtAttrW(stmt_, c.attribute, &read, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(read, c.pointer) << c.attribute;
    }
    EXPECT_EQ(stmt().ird.arrayStatusPtr, statuses);
    EXPECT_EQ(stmt().ird.rowsProcessedPtr, &processed);
    EXPECT_EQ(stmt().ard.bindOffsetPtr, &offset);
    EXPECT_EQ(stmt().ard.arrayStatusPtr, statuses);
    EXPECT_EQ(stmt().ipd.arrayStatusPtr, statuses);
    EXPECT_EQ(stmt().ipd.rowsProcessedPtr, &processed);
    EXPECT_EQ(stmt().apd.bindOffsetPtr, &offset);
}

TEST_F(Attributes, AZeroQueryTimeoutLeavesTheEarlierOne) {
    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, asValue(30), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, asValue(0), 0), SQL_SUCCESS);
    EXPECT_EQ(stmtAttr(SQL_ATTR_QUERY_TIMEOUT), 30u);
}

TEST_F(Attributes, DescriptorHandlesAreTheStatementsOwn) {
    struct Case {
        SQLINTEGER attribute;
        Descriptor* desc;
    };
    for (const Case& c :
         {Case{SQL_ATTR_APP_ROW_DESC, &stmt().ard}, Case{SQL_ATTR_APP_PARAM_DESC, &stmt().apd},
          Case{SQL_ATTR_IMP_ROW_DESC, &stmt().ird}, Case{SQL_ATTR_IMP_PARAM_DESC, &stmt().ipd}}) {
        SQLHDESC handle = nullptr;
        ASSERT_EQ(SQLGetStmtAttr(stmt_, c.attribute, &handle, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(handle, c.desc);
        SQLSMALLINT allocType = 0;
        EXPECT_EQ(SQLGetDescField(handle, 0, SQL_DESC_ALLOC_TYPE, &allocType, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(allocType, SQL_DESC_ALLOC_AUTO);
        platform_.clear();
        EXPECT_EQ(SQLSetStmtAttr(stmt_, c.attribute, handle, 0), SQL_ERROR);
        EXPECT_EQ(platform_.boxTexts().size(), 1u);
    }
}

struct RefusedStmtAttr {
    const char* name;
    SQLINTEGER attribute;
    bool wide;
    const char* setAlert;
    const char* getAlert;
    const char* sqlState;  // HYC00 for an attribute the driver knows, HY092 otherwise
};

class RefusedStmtAttrs : public Attributes, public ::testing::WithParamInterface<RefusedStmtAttr> {};

// Refused on set and get alike, each with a record.
TEST_P(RefusedStmtAttrs, ShowTheirAlertAndFailWithARecord) {
    const RefusedStmtAttr& c = GetParam();
    auto set = c.wide ? SQLSetStmtAttrW : SQLSetStmtAttr;
    EXPECT_EQ(set(stmt_, c.attribute, asValue(100), 0), SQL_ERROR);
    EXPECT_THAT(records(stmt().diag), ElementsAre(std::string(c.sqlState) + " " + c.setAlert));
    SQLULEN value = 0;
    EXPECT_EQ(SQLGetStmtAttr(stmt_, c.attribute, &value, 0, nullptr), SQL_ERROR);
    EXPECT_THAT(platform_.boxTexts(), ElementsAre(c.setAlert, c.getAlert));
    EXPECT_THAT(records(stmt().diag), ElementsAre(std::string(c.sqlState) + " " + c.getAlert));
}

INSTANTIATE_TEST_SUITE_P(
    SQLSetStmtAttr, RefusedStmtAttrs,
    ::testing::Values(RefusedStmtAttr{"simulate_cursor", SQL_ATTR_SIMULATE_CURSOR, true,
                                      "SQL_ATTR_SIMULATE_CURSOR - option not implemented",
                                      "SQL_ATTR_SIMULATE_CURSOR - option not implemented", "HYC00"},
                      RefusedStmtAttr{"use_bookmarks", SQL_ATTR_USE_BOOKMARKS, false,
                                      "SQLSetStmtAttr: Stmt attr - unknown 12",
                                      "SQLGetStmtAttr: Stmt attr - unknown 12", "HY092"},
                      RefusedStmtAttr{"unknown_wide", 999, true, "SQLSetStmtAttrW : Stmt attr - unknown 999",
                                      "SQLGetStmtAttr: Stmt attr - unknown 999", "HY092"},
                      RefusedStmtAttr{"narrow_1227", 1227, false, "SQLSetStmtAttr: Stmt attr - unknown 1227",
                                      "SQLGetStmtAttr: Stmt attr - unknown 1227", "HY092"}),
    [](const auto& info) { return std::string(info.param.name); });

// A cursor the driver does not have is replaced by the nearest one it has:
// the call succeeds with 01S02 and the attribute reads back what is used.
TEST_F(Attributes, CursorSettingsTheDriverReplaces) {
    struct Case {
        SQLINTEGER attribute;
        SQLULEN asked, used;
    };
    for (const Case& c : {Case{SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN, SQL_CURSOR_STATIC},
                          Case{SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK, SQL_CONCUR_READ_ONLY}}) {
        EXPECT_EQ(SQLSetStmtAttr(stmt_, c.attribute, asValue(static_cast<intptr_t>(c.asked)), 0),
                  SQL_SUCCESS_WITH_INFO);
        EXPECT_THAT(sqlStates(stmt().diag), ElementsAre("01S02"));
        EXPECT_EQ(stmtAttr(c.attribute), c.used) << c.attribute;
    }
    ASSERT_EQ(SQLSetStmtAttr(stmt_, SQL_ATTR_MAX_ROWS, asValue(25), 0), SQL_SUCCESS);
    EXPECT_EQ(stmtAttr(SQL_ATTR_MAX_ROWS), 25u);
}

TEST_F(Attributes, WideFormAccepts1226To1228) {
    for (SQLINTEGER attribute : {1226, 1227, 1228}) {
        EXPECT_EQ(SQLSetStmtAttrW(stmt_, attribute, asValue(1), 0), SQL_SUCCESS);
    }
    EXPECT_THAT(platform_.boxTexts(), IsEmpty());
}

// ---- Cursor names ----

TEST_F(Attributes, CursorNameIsKept) {
    char name[16];
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQLGetCursorName(stmt_, reinterpret_cast<SQLCHAR*>(name), sizeof name, &length), SQL_SUCCESS);
    EXPECT_EQ(std::string(name), "default");  // until one is set
    EXPECT_EQ(SQLSetCursorName(stmt_, reinterpret_cast<SQLCHAR*>(const_cast<char*>("mine")), SQL_NTS),
              SQL_SUCCESS);
    ASSERT_EQ(SQLGetCursorName(stmt_, reinterpret_cast<SQLCHAR*>(name), sizeof name, &length), SQL_SUCCESS);
    EXPECT_EQ(std::string(name), "mine");
    EXPECT_EQ(length, 4);
    const SQLWCHAR ours[] = {'o', 'u', 'r', 's', 'X'};
    EXPECT_EQ(SQLSetCursorNameW(stmt_, const_cast<SQLWCHAR*>(ours), 4), SQL_SUCCESS);
    SQLWCHAR wide[16];
    ASSERT_EQ(SQLGetCursorNameW(stmt_, wide, 16, &length), SQL_SUCCESS);
    EXPECT_EQ(toUtf8(wide), "ours");
    EXPECT_EQ(length, 4);
    EXPECT_EQ(SQLSetCursorName(stmt_, reinterpret_cast<SQLCHAR*>(const_cast<char*>("")), SQL_NTS), SQL_ERROR);
    EXPECT_THAT(sqlStates(stmt().diag), ElementsAre("34000"));
    ASSERT_EQ(SQLGetCursorName(stmt_, reinterpret_cast<SQLCHAR*>(name), sizeof name, nullptr), SQL_SUCCESS);
    EXPECT_THAT(platform_.boxTexts(), IsEmpty());
}

TEST_F(Attributes, ACutCursorNameIsReported) {
    char name[4];
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLGetCursorName(stmt_, reinterpret_cast<SQLCHAR*>(name), sizeof name, &length),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::string(name), "def");
    EXPECT_EQ(length, 7);
    EXPECT_THAT(sqlStates(stmt().diag), ElementsAre("01004"));
}

}  // namespace
