// Posting diagnostic records and reading them back through the four exports.
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <set>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "driver/connection_settings.h"
#include "driver/diag.h"
#include "driver/text.h"
#include "unit_support.h"

using plexor::driver::DiagList;
using plexor::driver::diagListOf;
using plexor::driver::postDiag;
using plexor::driver::setTrimmedText;
using plexor::driver::SqlState;
using plexor::driver::SqlStateRow;
using plexor::driver::sqlStateRow;
using plexor::driver::toWide;
using plexor::driver::toUtf8;
using plexor::driver::WideString;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Posts diagnostic records on environment, connection and statement handles and reads them back
// through the narrow and wide record and field exports. Messages are stored with this 29-character
// prefix in front, so expected texts and lengths are computed from it: "bad params" becomes 39
// characters. Reading leaves a list as it is, while calls such as SQLFreeStmt and SQLGetInfo empty
// their handle's list before doing their own work. The record exports count wide text in
// characters and the field exports count it in bytes, a difference that the truncation tests pin
// down. Requests on a bad handle have no list to post to, so they are checked through the message
// boxes that platform_ records.
const std::string kPrefix = "[Korvane Vendrel ODBC Driver]";

// Gives each test a fresh environment, connection and statement, each allocated from the one
// before, so that lists on different levels can be compared.
class Diagnostics : public LoggedTest {
  protected:
    void SetUp() override {
        // The base setup runs first, so that it is in place before any handle is allocated;
        // TearDown goes the opposite way and leaves the base for last.
        LoggedTest::SetUp();
        env_ = allocEnv();
        dbc_ = allocConn(env_);
        stmt_ = allocStmt(dbc_);
        // Drops any boxes raised while allocating, so tests can compare the whole list of box
        // texts.
        platform_.clear();
    }
    void TearDown() override {
        // Only the environment is freed. The call has to succeed with the connection and the
        // statement still allocated beneath it, so a test must not use these handles after this
        // point.
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS);
        LoggedTest::TearDown();
    }
    // Handles are plain object pointers here, so the cast gives direct access to the lists and
    // settings behind them.
    Statement& stmt() { return *static_cast<Statement*>(stmt_); }
    Connection& conn() { return *static_cast<Connection*>(dbc_); }
    void postOnStmt(const char* text, SqlState state = SqlState::GeneralWarning, int native = -1) {
        // The text is passed as an argument to "%s", so a percent sign in it is not taken as a
        // format.
        postDiag(stmt().diag, state, native, "%s", text);
    }

    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    SQLHSTMT stmt_ = nullptr;
};

TEST_F(Diagnostics, PostedRecordsReadBackInOrder) {
    postOnStmt("bad params");
    postOnStmt("second", SqlState::GeneralError, 1045);
    // Five characters of state and a terminator.
    SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLCHAR message[128];
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, 1, state, &native, message, sizeof message, &length),
              SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(state), "01000");
    EXPECT_EQ(native, -1);
    EXPECT_EQ(reinterpret_cast<char*>(message), kPrefix + "bad params");
    // 29 characters of prefix and 10 of text: the length covers the whole message without the
    // terminator.
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(kPrefix.size() + 10));
    ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, 2, state, &native, message, sizeof message, &length),
              SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char*>(state), "HY000");
    EXPECT_EQ(native, 1045);
    // Records are numbered from 1. With two posted, 0, -1 and 3 are all answered with SQL_NO_DATA
    // and not with an error.
    for (SQLSMALLINT missing : {0, -1, 3}) {
        EXPECT_EQ(
            SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, missing, state, &native, message, sizeof message, &length),
            SQL_NO_DATA);
    }
}

TEST_F(Diagnostics, MessageFormsFollowThePrefix) {
    // A free-standing list is enough for posting; no handle is involved until a record is read
    // through an export.
    DiagList list;
    postDiag(list, SqlState::GeneralWarning, -1, "%s-%d", "x", 7);
    const char* noFormat = nullptr;
    // A null format is accepted and stored as "(unknown)" behind the prefix.
    postDiag(list, SqlState::NumericOutOfRange, 0, noFormat);
    std::string longText(600, 'm');
    postDiag(list, SqlState::GeneralError, -1, "%s", longText.c_str());
    ASSERT_EQ(list.records.size(), 3u);
    EXPECT_EQ(list.records[0].message, kPrefix + "x-7");
    EXPECT_STREQ(list.records[0].sqlState, "01000");
    // Without a position given, row and column hold the ODBC constants for "unknown", not 0.
    EXPECT_EQ(list.records[0].rowNumber, SQL_ROW_NUMBER_UNKNOWN);
    EXPECT_EQ(list.records[0].columnNumber, SQL_COLUMN_NUMBER_UNKNOWN);
    EXPECT_EQ(list.records[1].message, kPrefix + "(unknown)");
    EXPECT_STREQ(list.records[1].sqlState, "22003");
    // The whole message is capped at 509 characters including the prefix, so 480 of the 600
    // letters remain.
    EXPECT_EQ(list.records[2].message.size(), 509u);
    EXPECT_EQ(list.records[2].message, kPrefix + longText.substr(0, 509 - kPrefix.size()));
}

// Applications read the codes, and the driver's return codes follow the
// warning column: a slip in a row shows up nowhere else.
TEST_F(Diagnostics, EveryStateHasAFiveCharacterCodeOfItsClass) {
    std::set<std::string> codes;
    // The loop treats DialogFailed as the last state and the values as contiguous from 0. A state
    // added after it stays unchecked until this bound is moved.
    for (int i = 0; i <= static_cast<int>(SqlState::DialogFailed); ++i) {
        const SqlStateRow& row = sqlStateRow(static_cast<SqlState>(i));
        const std::string code = row.code;
        SCOPED_TRACE(code);
        // The row found for a state must carry that same state, which catches a table whose order
        // has drifted from the enumeration.
        EXPECT_EQ(static_cast<int>(row.state), i);
        EXPECT_EQ(code.size(), 5u);
        EXPECT_TRUE(codes.insert(code).second) << "listed twice";
        // Class 01 is the SQLSTATE class for warnings, so the flag must be true for exactly those
        // codes: set for 01004, clear for HY000.
        EXPECT_EQ(row.warning, code.compare(0, 2, "01") == 0);
    }
}

// postDiag returns an object whose at() adds the position to the record just posted, row first and
// column second. The two numbers differ, so swapping them would be noticed.
TEST_F(Diagnostics, RowAndColumnFormStoresThePosition) {
    postDiag(stmt().diag, SqlState::IndicatorRequired, -1, "%s",
             "Indicator variable required but not supplied")
        .at(4, 2);
    SQLINTEGER row = 0;
    SQLINTEGER column = 0;
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 1, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(column, 2);
}

// A handle and type pair for which no list may be returned, with the box it must raise.
struct RefusedList {
    const char* name;
    short handleType;
    bool nullHandle;
    const char* alert;
};

class RefusedLists : public Diagnostics, public ::testing::WithParamInterface<RefusedList> {};

TEST_P(RefusedLists, AlertAndAnswerNoList) {
    const RefusedList& c = GetParam();
    // The second case passes a valid statement under the connection type, so the mismatch alone
    // causes the refusal.
    void* handle = c.nullHandle ? nullptr : stmt_;
    EXPECT_EQ(diagListOf(c.handleType, handle), nullptr);
    EXPECT_THAT(platform_.boxTexts(), ElementsAre(c.alert));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLists,
    ::testing::Values(RefusedList{"null_handle", SQL_HANDLE_STMT, true, "Null handle!!!"},
                      RefusedList{"wrong_type", SQL_HANDLE_DBC, false, "Handle type does not match!!!"}),
    [](const auto& info) { return std::string(info.param.name); });

// A descriptor's records are its statement's: the Driver Manager reads them
// from the descriptor handle.
TEST_F(Diagnostics, DescriptorRecordsAreReadFromTheDescriptorHandle) {
    postOnStmt("bad params");
    // Two different descriptors of one statement must both lead to that statement's list. The
    // casts give the braced list a single element type.
    for (void* desc : {static_cast<void*>(&stmt().ard), static_cast<void*>(&stmt().ipd)}) {
        EXPECT_EQ(diagListOf(SQL_HANDLE_DESC, desc), &stmt().diag);
        SQLCHAR state[6];
        SQLCHAR message[64];
        SQLSMALLINT length;
        EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_DESC, desc, 1, state, nullptr, message, sizeof message, &length),
                  SQL_SUCCESS);
        EXPECT_EQ(reinterpret_cast<char*>(message), kPrefix + "bad params");
    }
    // Passing 5 as the type with the same descriptor gives no list and one alert. As that is the
    // only box, the SQL_HANDLE_DESC reads above raised none.
    EXPECT_EQ(diagListOf(5, &stmt().ard), nullptr);
    EXPECT_THAT(platform_.boxTexts(), ElementsAre("SQLGetDiagRec was called with desciptor handle"));
}

// Each of the four calls must raise exactly one box, in call order. A null handle is reported as
// such, and a valid handle of another kind as a type mismatch; both return SQL_INVALID_HANDLE.
TEST_F(Diagnostics, ReadingWithABadHandleAlerts) {
    SQLCHAR message[16];
    SQLSMALLINT length;
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, nullptr, 1, nullptr, nullptr, message, sizeof message, &length),
              SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLGetDiagRecW(SQL_HANDLE_STMT, dbc_, 1, nullptr, nullptr, nullptr, 0, &length),
              SQL_INVALID_HANDLE);
    SQLINTEGER number;
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, stmt_, 0, SQL_DIAG_NUMBER, &number, 0, nullptr),
              SQL_INVALID_HANDLE);
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DESC, stmt_, 0, SQL_DIAG_NUMBER, &number, 0, nullptr),
              SQL_INVALID_HANDLE);
    EXPECT_THAT(platform_.boxTexts(),
                ElementsAre("Null handle!!!", "Handle type does not match!!!",
                            "Handle type does not match!!!", "Handle type does not match!!!"));
}

// A buffer size relative to the message and the outcome it must give. The same cases drive the
// narrow and the wide test, so the numbers must hold for messages of different lengths.
struct CutCase {
    const char* name;
    int extraRoom;  // buffer length minus message length
    SQLRETURN result;
    size_t kept;  // characters returned, relative to the whole message
};

class CutMessages : public Diagnostics, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutMessages, NarrowRecordReportsTheCut) {
    postOnStmt("bad params");
    std::string whole = kPrefix + "bad params";
    const CutCase& c = GetParam();
    SQLCHAR message[128];
    SQLSMALLINT length = 0;
    // A negative extraRoom wraps in the unsigned addition and still gives the right sum: 39 with
    // -5 becomes 34.
    auto bufferLength = static_cast<SQLSMALLINT>(whole.size() + c.extraRoom);
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, 1, nullptr, nullptr, message, bufferLength, &length),
              c.result);
    // One place always goes to the terminator. A buffer of 34 therefore holds 33 characters, which
    // is 39 less 6, and a buffer of exactly 39 loses the last character.
    EXPECT_EQ(reinterpret_cast<char*>(message), whole.substr(0, whole.size() - c.kept));
    // The reported length is that of the whole message even after a cut, so a caller can size a
    // second read from it.
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(whole.size()));
}

TEST_P(CutMessages, WideRecordCountsCharactersAndReportsTheCut) {
    postOnStmt("gr\xC3\xBC\xC3\x9F");  // two characters of two bytes each
    // The message has 33 wide characters but 35 UTF-8 bytes, so a length taken from the narrow
    // text would fail here.
    WideString whole = toWide((kPrefix + "gr\xC3\xBC\xC3\x9F").c_str());
    const CutCase& c = GetParam();
    SQLWCHAR message[128];
    SQLSMALLINT length = 0;
    // The wide buffer length is in characters: for the case of -5 it is 28, which leaves 27 and
    // the terminator.
    auto bufferLength = static_cast<SQLSMALLINT>(whole.size() + c.extraRoom);
    EXPECT_EQ(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt_, 1, nullptr, nullptr, message, bufferLength, &length),
              c.result);
    EXPECT_EQ(WideString(message), whole.substr(0, whole.size() - c.kept));
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(whole.size()));
}

// "one_larger" and "equal" sit on both sides of the boundary: a message fits only if the buffer is
// at least one longer than it.
INSTANTIATE_TEST_SUITE_P(Cases, CutMessages,
                         ::testing::Values(CutCase{"one_larger", 1, SQL_SUCCESS, 0},
                                           CutCase{"roomy", 20, SQL_SUCCESS, 0},
                                           CutCase{"equal", 0, SQL_SUCCESS_WITH_INFO, 1},
                                           CutCase{"five_short", -5, SQL_SUCCESS_WITH_INFO, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// Applications ask for the length first, with no buffer: nothing was cut.
TEST_F(Diagnostics, RecordReadsWithoutBufferReportTheLength) {
    postOnStmt("bad params");
    const auto whole = static_cast<SQLSMALLINT>(kPrefix.size() + 10);
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, 1, nullptr, nullptr, nullptr, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, whole);
    // Reset so that the wide call has to write the length itself, and the narrow answer cannot
    // pass for it.
    length = 0;
    EXPECT_EQ(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt_, 1, nullptr, nullptr, nullptr, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, whole);
}

TEST_F(Diagnostics, RecordReadsWithoutLengthHolderStillReturnTheMessage) {
    postOnStmt("bad params");
    SQLCHAR message[128];
    SQLWCHAR wideMessage[128];
    SQLWCHAR state[6];
    // The null state, native code and length pointers are skipped, and the message is still
    // delivered in full.
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, 1, nullptr, nullptr, message, sizeof message, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(reinterpret_cast<char*>(message), kPrefix + "bad params");
    // 128 is the number of SQLWCHARs, not the size of the array in bytes.
    EXPECT_EQ(SQLGetDiagRecW(SQL_HANDLE_STMT, stmt_, 1, state, nullptr, wideMessage, 128, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(toUtf8(wideMessage), kPrefix + "bad params");
    EXPECT_EQ(toUtf8(state), "01000");
    EXPECT_EQ(stmt().diag.records.size(), 1u) << "reading must not add records to the list it reads";
    EXPECT_THAT(platform_.boxTexts(), IsEmpty());
}

TEST_F(Diagnostics, ReadingNeverEmptiesAndListsStaySeparate) {
    postDiag(conn().diag, SqlState::GeneralError, 1045, "%s", "Access denied");
    SQLINTEGER number = -1;
    // Reading twice shows that the count survives a read; a list emptied by reading would answer 0
    // the second time.
    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, dbc_, 0, SQL_DIAG_NUMBER, &number, 0, nullptr),
                  SQL_SUCCESS);
        EXPECT_EQ(number, 1);
    }
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 0, SQL_DIAG_NUMBER, &number, 0, nullptr), SQL_SUCCESS);
    // The variable still holds 1 from the connection, so the 0 must have been written for the
    // statement's own empty list.
    EXPECT_EQ(number, 0);
}

TEST_F(Diagnostics, NextCallOnTheHandleEmptiesItsList) {
    postOnStmt("bad params");
    // There is no open cursor to close, but the call succeeds and still empties the list, so the
    // record posted before it is gone.
    EXPECT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS);
    SQLCHAR message[64];
    SQLSMALLINT length;
    EXPECT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, 1, nullptr, nullptr, message, sizeof message, &length),
              SQL_NO_DATA);
}

// What a call posted decides its return code: a warning turns SQL_SUCCESS
// into SQL_SUCCESS_WITH_INFO; records left from earlier calls do not.
TEST_F(Diagnostics, WarningsPostedByTheCallMakeItsSuccessInfo) {
    char name[64];
    SQLSMALLINT length = 0;
    // With a buffer of 4, the product name is cut to 3 characters, which posts 01004 and turns the
    // success into SQL_SUCCESS_WITH_INFO.
    EXPECT_EQ(SQLGetInfo(dbc_, SQL_DBMS_NAME, name, 4, &length), SQL_SUCCESS_WITH_INFO);
    ASSERT_EQ(conn().diag.records.size(), 1u);
    EXPECT_STREQ(conn().diag.records[0].sqlState, "01004");
    EXPECT_EQ(SQLGetInfo(dbc_, SQL_DBMS_NAME, name, sizeof name, &length), SQL_SUCCESS);
    // The second call fits and posts nothing. The list is empty because the call dropped the
    // earlier warning first.
    EXPECT_TRUE(conn().diag.records.empty());
}

TEST_F(Diagnostics, EarlierWarningsAndErrorsKeepTheirCodes) {
    postOnStmt("from an earlier call");
    // Unlike SQLFreeStmt, SQLCancel leaves the list alone. The old warning is still there
    // afterwards, yet it must not influence the return code.
    EXPECT_EQ(SQLCancel(stmt_), SQL_SUCCESS) << "SQLCancel keeps the list but posted nothing";
    EXPECT_EQ(stmt().diag.records.size(), 1u);
    EXPECT_EQ(SQLExecDirectW(stmt_, nullptr, SQL_NTS), SQL_ERROR) << "a failure stays one";
    // Again one record, but a different one: SQLExecDirectW dropped the old warning before posting
    // HY009 for the null text.
    ASSERT_EQ(stmt().diag.records.size(), 1u);
    EXPECT_STREQ(stmt().diag.records[0].sqlState, "HY009");
}

TEST_F(Diagnostics, DiagNumberIsAFullInteger) {
    postOnStmt("one");
    postOnStmt("two");
    SQLINTEGER number = -1;  // all bits set: a 16-bit store would leave the upper half
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 0, SQL_DIAG_NUMBER, &number, 0, nullptr), SQL_SUCCESS);
    // A 16-bit store on a little-endian machine would leave 0xFFFF0002 here, which reads as
    // -65534.
    EXPECT_EQ(number, 2);
}

// The descriptor tests define another struct of this name. Both live in unnamed namespaces, which
// keeps the two types apart when the tests are linked into one program.
struct TextField {
    const char* name;
    SQLSMALLINT identifier;
    std::string expected;
};

class TextFields : public Diagnostics, public ::testing::WithParamInterface<TextField> {};

TEST_P(TextFields, NarrowAndWideAnswers) {
    // The server name belongs to the connection's settings; a statement's record has to reach it
    // through its connection.
    setTrimmedText(&conn().settings.server, "warehouse.example");
    postOnStmt("bad params", SqlState::InvalidDescriptorIndex, 12);
    const TextField& c = GetParam();
    // Starts as "X" because the connection name is expected to be empty, and an answer that was
    // never written would otherwise look right.
    char narrow[128] = "X";
    SQLSMALLINT length = -1;
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 1, c.identifier, narrow, sizeof narrow, &length),
              SQL_SUCCESS);
    EXPECT_EQ(narrow, c.expected);
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(c.expected.size()));

    SQLWCHAR wide[128] = {'X', 0};
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt_, 1, c.identifier, wide, sizeof wide, &length),
              SQL_SUCCESS);
    EXPECT_EQ(toUtf8(wide), c.expected);
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(2 * c.expected.size())) << "wide lengths count bytes";
}

// The subclass origin answers with the state code itself, the same 07009 as the state field, while
// the class origin is a fixed text.
INSTANTIATE_TEST_SUITE_P(
    Fields, TextFields,
    ::testing::Values(TextField{"sqlstate", SQL_DIAG_SQLSTATE, "07009"},
                      TextField{"subclass_origin", SQL_DIAG_SUBCLASS_ORIGIN, "07009"},
                      TextField{"class_origin", SQL_DIAG_CLASS_ORIGIN, "ODBC 3.0"},
                      TextField{"message", SQL_DIAG_MESSAGE_TEXT, kPrefix + "bad params"},
                      TextField{"connection_name", SQL_DIAG_CONNECTION_NAME, ""},
                      TextField{"server_name", SQL_DIAG_SERVER_NAME, "warehouse.example"}),
    [](const auto& info) { return std::string(info.param.name); });

// A cut text says so and keeps the whole length, in bytes in both forms; the
// list being read gains nothing.
TEST_F(Diagnostics, ACutTextFieldReportsTheWholeLength) {
    postOnStmt("bad params");
    const std::string whole = kPrefix + "bad params";
    // Room for 7 characters and the terminator; the wide array below has the same room but is
    // passed as 16 bytes.
    char narrow[8];
    SQLSMALLINT length = 0;
    EXPECT_EQ(
        SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 1, SQL_DIAG_MESSAGE_TEXT, narrow, sizeof narrow, &length),
        SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(std::string(narrow), whole.substr(0, 7));
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(whole.size()));
    SQLWCHAR wide[8];
    EXPECT_EQ(SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt_, 1, SQL_DIAG_MESSAGE_TEXT, wide, sizeof wide, &length),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(toUtf8(wide), whole.substr(0, 7));
    // 39 characters of two bytes each give 78, although only 7 were delivered.
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(2 * whole.size()));
    EXPECT_EQ(stmt().diag.records.size(), 1u);
}

TEST_F(Diagnostics, ServerNameFollowsTheHandle) {
    setTrimmedText(&conn().settings.server, "warehouse.example");
    postDiag(conn().diag, SqlState::GeneralWarning, -1, "%s", "x");
    postDiag(static_cast<plexor::driver::Environment*>(env_)->diag, SqlState::GeneralWarning, -1, "%s", "x");
    char name[64];
    SQLSMALLINT length = -1;
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, dbc_, 1, SQL_DIAG_SERVER_NAME, name, sizeof name, &length),
              SQL_SUCCESS);
    EXPECT_STREQ(name, "warehouse.example");
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_ENV, env_, 1, SQL_DIAG_SERVER_NAME, name, sizeof name, &length),
              SQL_SUCCESS);
    // The buffer still held the connection's server name, so an empty string shows that the
    // environment's answer was written. An environment has no server of its own.
    EXPECT_STREQ(name, "");
    EXPECT_EQ(length, 0);
}

TEST_F(Diagnostics, IntegerRecordFieldsAndMissingLengthHolder) {
    postOnStmt("bad params", SqlState::GeneralWarning, 1045);
    SQLINTEGER native = 0;
    SQLSMALLINT length = -1;
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 1, SQL_DIAG_NATIVE, &native, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(native, 1045);
    // An integer field sets the length to 0, replacing the -1, since the length describes text
    // only.
    EXPECT_EQ(length, 0);
    char text[64];
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 1, SQL_DIAG_MESSAGE_TEXT, text, sizeof text, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(text, kPrefix + "bad params");
    // A record past the last one is SQL_NO_DATA and raises no alert, in contrast to record 0 in
    // the refusal test below.
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 2, SQL_DIAG_NATIVE, &native, 0, nullptr), SQL_NO_DATA);
    EXPECT_THAT(platform_.boxTexts(), IsEmpty());
}

// Applications pass SQL_IS_INTEGER and the like as the buffer length of an
// integer field; the field is answered whatever that length is.
TEST_F(Diagnostics, IntegerRecordFieldsIgnoreTheBufferLength) {
    postDiag(stmt().diag, SqlState::IndicatorRequired, 1045, "%s", "x").at(4, 2);
    struct Field {
        SQLSMALLINT identifier;
        SQLINTEGER expected;
    };
    for (const Field& field :
         {Field{SQL_DIAG_NATIVE, 1045}, Field{SQL_DIAG_ROW_NUMBER, 4}, Field{SQL_DIAG_COLUMN_NUMBER, 2}}) {
        // SQL_IS_INTEGER and SQL_IS_SMALLINT are negative constants, so a check that rejects
        // negative lengths must apply to text fields only.
        for (SQLSMALLINT bufferLength : {SQLSMALLINT{SQL_IS_INTEGER}, SQLSMALLINT{SQL_IS_SMALLINT},
                                         SQLSMALLINT{-1}, SQLSMALLINT{0}, SQLSMALLINT{4}}) {
            // Fresh in each round, so that an answer left from the previous length cannot hide a
            // missing write.
            SQLINTEGER value = 0;
            EXPECT_EQ(
                SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 1, field.identifier, &value, bufferLength, nullptr),
                SQL_SUCCESS)
                << field.identifier << " with " << bufferLength;
            EXPECT_EQ(value, field.expected) << field.identifier << " with " << bufferLength;
        }
    }
    EXPECT_THAT(platform_.boxTexts(), IsEmpty());
}

TEST_F(Diagnostics, RefusedRecordFieldRequestsAlert) {
    postOnStmt("bad params");
    SQLINTEGER value = 0;
    char text[64] = "X";
    // Record 0 addresses the header, so asking it for a record field is an error and not
    // SQL_NO_DATA.
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 0, SQL_DIAG_NATIVE, &value, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 1, SQL_DIAG_MESSAGE_TEXT, text, -1, nullptr),
              SQL_ERROR);
    EXPECT_STREQ(text, "X") << "a refused text field writes nothing";
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 1, SQL_DIAG_RETURNCODE, &value, 0, nullptr), SQL_ERROR);
    // This has to be an ASSERT: the lines below index the list and would read past its end if a
    // box were missing.
    ASSERT_EQ(platform_.boxTexts().size(), 3u);
    EXPECT_EQ(platform_.boxTexts()[0], "GetDiagField  xxx1");
    EXPECT_EQ(platform_.boxTexts()[1], "GetDiagField  xxx1");
    // Only the beginning is compared. HandleType 3 is the value of SQL_HANDLE_STMT.
    EXPECT_THAT(platform_.boxTexts()[2], ::testing::StartsWith("SQLGetDiagField called, HandleType: 3"));
}

TEST_F(Diagnostics, StatementHeaderFieldsReadTheStatement) {
    WideString text = toWide("select '\xC3\xBC' from t");
    ASSERT_EQ(SQLPrepareW(stmt_, text.data(), SQL_NTS), SQL_SUCCESS);
    // Larger than 32 bits can hold. A count cut to its low half would read 705032704, so both
    // fields must be written as a full SQLLEN.
    stmt().rowCount = 5000000000LL;

    for (SQLSMALLINT field : {SQL_DIAG_ROW_COUNT, SQL_DIAG_CURSOR_ROW_COUNT}) {
        SQLLEN count = 0;
        EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 0, field, &count, 0, nullptr), SQL_SUCCESS);
        EXPECT_EQ(count, 5000000000LL);
    }
    SQLINTEGER code = 0;
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, &code, 0, nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(code, 1);

    char narrow[64];
    SQLSMALLINT length = 0;
    EXPECT_EQ(
        SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 0, SQL_DIAG_DYNAMIC_FUNCTION, narrow, sizeof narrow, &length),
        SQL_SUCCESS);
    EXPECT_STREQ(narrow, "select '\xC3\xBC' from t");
    // Eight bytes before the umlaut, two for it and eight after. The wide form has 17 characters
    // and so reports 34 bytes.
    EXPECT_EQ(length, 18) << "the narrow length counts UTF-8 bytes";
    SQLWCHAR wide[64];
    EXPECT_EQ(
        SQLGetDiagFieldW(SQL_HANDLE_STMT, stmt_, 0, SQL_DIAG_DYNAMIC_FUNCTION, wide, sizeof wide, &length),
        SQL_SUCCESS);
    EXPECT_EQ(WideString(wide), text);
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(2 * text.size()));
}

TEST_F(Diagnostics, StatementHeaderFieldsWithoutTextOrOnOtherHandles) {
    char narrow[8] = "X";
    SQLSMALLINT length = -1;
    // Nothing was prepared, which is a success with an empty text: the "X" must be overwritten and
    // the length set to 0.
    EXPECT_EQ(
        SQLGetDiagField(SQL_HANDLE_STMT, stmt_, 0, SQL_DIAG_DYNAMIC_FUNCTION, narrow, sizeof narrow, &length),
        SQL_SUCCESS);
    EXPECT_STREQ(narrow, "");
    EXPECT_EQ(length, 0);
    SQLLEN count = 0;
    // Row count and dynamic function belong to statements. Other handles are refused with
    // SQL_ERROR, without the alert that refused record fields raise.
    EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_DBC, dbc_, 0, SQL_DIAG_ROW_COUNT, &count, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(
        SQLGetDiagField(SQL_HANDLE_ENV, env_, 0, SQL_DIAG_DYNAMIC_FUNCTION, narrow, sizeof narrow, nullptr),
        SQL_ERROR);
    EXPECT_THAT(platform_.boxTexts(), IsEmpty());
}

}  // namespace
