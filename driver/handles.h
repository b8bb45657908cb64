#pragma once
// The three handle records the Driver Manager receives, and the descriptors
// embedded in a statement. Each record starts with its handle-type word.
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/connection_settings.h"
#include "driver/diag.h"
#include "platform/platform.h"

// The state the layers above keep in these records: the connection layer's
// server session and the statement layer's result. The core never sees the
// types; it holds them through shared pointers, whose deleters the layer that
// made them set, so freeing a record frees them without the core linking
// that layer.
namespace plexor::connection {
class Session;
}
namespace plexor::statement {
struct ResultSet;
}

namespace plexor::driver {

struct Connection;
struct Statement;

constexpr int16_t kEnvHandle = SQL_HANDLE_ENV;    // 1
constexpr int16_t kConnHandle = SQL_HANDLE_DBC;   // 2
constexpr int16_t kStmtHandle = SQL_HANDLE_STMT;  // 3
constexpr int16_t kDescHandle = SQL_HANDLE_DESC;  // 4

struct Environment {
    static constexpr int16_t kHandleType = kEnvHandle;
    int16_t handleType = kEnvHandle;
    Connection* connections = nullptr;
    DiagList diag;
    int32_t odbcVersion = SQL_OV_ODBC3;
    int32_t connectionPooling = 0;
    int32_t cpMatch = 0;
    int32_t outputNTS = SQL_TRUE;
};

// Timed, so that SQLCancel can give up waiting for a request to a stalled server.
using RequestMutex = std::recursive_timed_mutex;

struct Connection {
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    static constexpr int16_t kHandleType = kConnHandle;
    int16_t handleType = kConnHandle;
    int32_t accessMode = SQL_MODE_READ_ONLY;
    int32_t autoIPD = 0;
    int32_t asyncEnable = 0;
    int32_t autocommit = SQL_AUTOCOMMIT_ON;
    // In seconds, 0 for no limit; -1 until the application sets them (the
    // connection keys and their defaults apply then).
    int32_t connectionTimeout = -1;
    int32_t loginTimeout = -1;
    int32_t metadataId = 0;
    int32_t odbcCursors = SQL_CUR_USE_DRIVER;
    int32_t quietMode = 0;
    int32_t txnIsolation = 0;
    int32_t maxRows = 0;
    int32_t queryTimeout = 0;
    ConnectionSettings settings;
    // The open server session; null when there is none.
    std::shared_ptr<connection::Session> session;
    // The process that opened it (platform::processId), the one that made the
    // record until a session is opened: see inheritedAcrossFork.
    int64_t sessionOpenedBy = platform::processId();
    // Held around every request on the session, so a request from a second
    // thread (SQLCancel) never interleaves with another on the same transport.
    RequestMutex requestLock;
    // Set when a reply could not be read or decoded: the transport has been
    // dropped, and every later request fails at once (08S01) until a new connect.
    std::atomic<bool> connectionLost{false};
    // Set by SQLCancel when it had to drop the transport under a request in flight.
    std::atomic<bool> requestCancelled{false};
    // Set while a GetOperationStatus is in flight: a server may hold it (long
    // polling), and its answer comes without dropping anything.
    std::atomic<bool> pollInFlight{false};
    // With CATALOGSOURCE=auto, the catalog source the first catalog call of
    // the session found (catalog/catalog_source.h); 0 until one has.
    uint8_t catalogSourceFound = 0;
    Statement* stmts = nullptr;
    DiagList diag;
    Environment* env = nullptr;
    Connection* next = nullptr;
    Connection* prev = nullptr;
};

// Whether the connection's session was opened by another process: a child
// process (fork) inherits the record, the socket and the session's memory,
// but none of its parent's threads, and one of them may hold the request lock
// or be reading a block ahead. The child never uses such a session: it sends
// nothing on its parent's socket, takes no request lock and waits for no
// reader, and freeing the session leaves it as it is (dropSession).
bool inheritedAcrossFork(const Connection& conn);

// Whether the connection has a session that can take requests: one was
// opened by this process and its transport has not been lost since.
inline bool hasLiveSession(const Connection& conn) {
    return conn.session != nullptr && !conn.connectionLost && !inheritedAcrossFork(conn);
}

// The connection's request lock, taken; not taken for a session inherited
// across fork(), whose requests never go out and whose lock a thread that
// does not exist in this process may hold for ever.
std::unique_lock<RequestMutex> takeRequestLock(Connection& conn);

// Lets the connection's session go (its own layer closes it on the server as
// it goes), or, inherited across fork(), keeps it unclosed (see the body).
void dropSession(Connection& conn);

// One bound column of the ARD (SQLBindCol).
struct DescriptorRecord {
    int16_t recNumber = 0;
    int16_t conciseType = SQL_C_DEFAULT;
    int16_t type = SQL_C_DEFAULT;
    int16_t datetimeCode = 0;
    int32_t datetimePrecision = 0;
    int32_t numPrecRadix = 0;
    int16_t precision = 0;  // SQL_C_NUMERIC targets; 0: the column's
    int16_t scale = 0;
    SQLPOINTER dataPtr = nullptr;
    int32_t length = 0;
    SQLLEN* octetLengthPtr = nullptr;
    SQLLEN* indicatorPtr = nullptr;
    int16_t parameterType = SQL_PARAM_INPUT;  // IPD records
    DescriptorRecord* next = nullptr;
    DescriptorRecord* prev = nullptr;
};

// Values collected with SQLPutData while an execution waits for data at
// execution; slots are (row, parameter) pairs in the order SQLParamData asks.
// Only pending is shared: SQLCancel on another thread takes it back, and
// leaves the rest to the statement's own calls.
struct DataAtExecution {
    std::atomic<bool> pending{false};  // SQLExecute answered SQL_NEED_DATA
    size_t slot = 0;                   // 1 + the slot SQLParamData named last; 0 before the first
    std::vector<std::pair<size_t, int>> slots;
    std::vector<std::string> values;  // by slot
    std::vector<bool> nulls;          // by slot

    // No execution waits for data any more.
    void clear() {
        pending = false;
        slot = 0;
        slots.clear();
        values.clear();
        nulls.clear();
    }
};

enum DescriptorType : int16_t { kARD = 1, kIRD = 2, kAPD = 3, kIPD = 4 };

// One struct serves the application (ARD, APD) and implementation (IRD, IPD)
// shapes; fields a shape does not use stay zero.
struct Descriptor {
    static constexpr int16_t kHandleType = kDescHandle;
    int16_t handleType = kDescHandle;
    int16_t descType = 0;
    int16_t allocType = 0;
    uint32_t arraySize = 0;
    SQLUSMALLINT* arrayStatusPtr = nullptr;
    SQLLEN* bindOffsetPtr = nullptr;
    int32_t bindType = 0;
    int16_t count = 0;
    SQLULEN* rowsProcessedPtr = nullptr;
    DescriptorRecord* items = nullptr;                  // ARD/APD: the bound records
    std::shared_ptr<statement::ResultSet> resultSet;  // IRD: the attached result, null when none
    Statement* owner = nullptr;
};

struct Statement {
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    static constexpr int16_t kHandleType = kStmtHandle;
    int16_t handleType = kStmtHandle;
    int32_t asyncEnable = 0;
    int32_t concurrency = SQL_CONCUR_READ_ONLY;
    int32_t cursorScrollable = 0;
    int32_t cursorSensitivity = 0;
    int32_t cursorType = SQL_CURSOR_FORWARD_ONLY;
    int32_t maxRows = 0;     // SQL_ATTR_MAX_ROWS: rows a result delivers at most; 0 for all
    std::string cursorName;  // SQLSetCursorName; empty: the driver's name
    int32_t enableAutoIPD = 0;
    int32_t keysetSize = 0;
    int32_t rowsetSize =
        1;  // SQL_ROWSET_SIZE: the rows of an SQLExtendedFetch (SQLFetchScroll's are the ARD's)
    int32_t metadataId = 0;
    int32_t noScan = 0;
    int32_t queryTimeout = 0;
    int32_t retrieveData = SQL_RD_ON;
    char* dwName = nullptr;
    std::string statementText;  // UTF-8, as it goes to the server
    int32_t prepared = 0;
    // Row position (the fetch layer fills these).
    int64_t rowsetStartNum = 0;
    int64_t rowCount = 0;
    // Fetch state.
    int32_t moreBlocks = 0;
    // The result whose operation is being waited for: what SQLCancel from
    // another thread cancels. Written under the connection's requestLock;
    // atomic because SQLCancel looks at it before it has that lock.
    std::atomic<statement::ResultSet*> executing{nullptr};
    // Set by SQLCancel while a poll of this statement's operation is in
    // flight: the polling thread cancels the operation once its poll returns.
    // SQLCancel takes it back and drops the transport when no poll returns
    // within its wait.
    std::atomic<bool> cancelRequested{false};
    // The function (SQL_API_SQLEXECDIRECT, ...) that answered
    // SQL_STILL_EXECUTING and has not ended: its next call goes on with it,
    // and SQLFreeStmt and SQLDisconnect are refused meanwhile. 0 when none.
    std::atomic<int> asyncFunction{0};
    // Set by SQLCancel while asyncFunction runs: its next call fails with HY008.
    std::atomic<bool> asyncCancelled{false};
    // A call that may wait on the server runs on the statement (an execution
    // starting, a fetch): SQLCancel from another thread may have to end its wait.
    std::atomic<bool> waitingCall{false};
    // An execution under way asynchronously: its result, whose operation runs
    // on the server, attached once the operation has ended.
    std::shared_ptr<statement::ResultSet> running;
    // A catalog function runs with asynchronous execution on: the next
    // operation it starts is the one that answers SQL_STILL_EXECUTING.
    bool resumableOperation = false;
    Descriptor ard;
    Descriptor ird;
    Descriptor apd;
    Descriptor ipd;
    DataAtExecution atExecution;
    DiagList diag;
    Connection* conn = nullptr;
    Statement* next = nullptr;
    Statement* prev = nullptr;
};

// Allocation and freeing: the bodies behind the exported functions. Every
// owned char* text of a record is allocated with new[] (setTrimmedText).
SQLRETURN allocEnvironment(SQLHENV* out);
SQLRETURN allocConnection(Environment& env, SQLHDBC* out);
// The statement keeps a trimmed copy of warehouse, the connection's data
// warehouse name.
SQLRETURN allocStatement(Connection& conn, const char* warehouse, SQLHSTMT* out);
// Frees the environment, and any connection still allocated on it.
SQLRETURN freeEnvironment(Environment& env);
SQLRETURN freeConnection(Connection& conn);
// Frees every statement of the connection.
void freeStatements(Connection& conn);
SQLRETURN freeStatement(Statement& stmt);
// Removes every column binding of the ARD.
void unbindColumns(Statement& stmt);
// Removes every parameter record of the APD and IPD.
void unbindParams(Statement& stmt);

// HY010 on the statement (or the connection, for any of its statements)
// while a function executes asynchronously on it; true when refused.
bool refuseWhileExecuting(Statement& stmt);
bool refuseWhileExecuting(Connection& conn);

// checkHandle's refusal: the alert for a null handle or a wrong handle
// type; false. (The check itself is inline: every call makes it.)
bool refuseHandle(const void* handle);

// Shows the alert for a null handle or a wrong handle type; true when usable.
// A refused handle gets no record (there may be no record to post on): the
// call answers SQL_INVALID_HANDLE.
inline bool checkHandle(const void* handle, short expectedType) {
    if (handle != nullptr && *static_cast<const int16_t*>(handle) == expectedType) return true;
    return refuseHandle(handle);
}

// Where a handle's records go. Descriptors are embedded in their statement,
// and their records go to its list.
inline DiagList& diagnosticsOf(Environment& env) { return env.diag; }
inline DiagList& diagnosticsOf(Connection& conn) { return conn.diag; }
inline DiagList& diagnosticsOf(Statement& stmt) { return stmt.diag; }
inline DiagList& diagnosticsOf(Descriptor& desc) { return desc.owner->diag; }

// The list of a handle given with its type (1 to 4); shows the handle alerts
// and answers null when the handle is refused.
DiagList* diagListOf(short handleType, void* handle);

}  // namespace plexor::driver
