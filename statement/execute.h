#pragma once
// Running statement text on the server: the identifier rewriting, the
// execution with its wait, and the operation calls around it.
#include <sql.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "TCLIService.h"
#include "driver/handles.h"
#include "statement/params.h"
#include "statement/result_set.h"

namespace plexor::statement {

// The UTF-8 statement text with back-quoted qualified names split into one
// quoted part per name.
std::string splitQualifiedNames(std::string_view text);

// A request that starts an operation on the session: ExecuteStatement, or a
// metadata call (GetTables, GetColumns, ...). send sends it with the session's
// handle and fills the reply's status and operation handle.
struct OperationRequest {
    std::string name;  // the call, as log lines and failures name it
    std::function<void(hive::TCLIServiceClient& client, const hive::TSessionHandle& session,
                       hive::TStatus& status, hive::TOperationHandle& operation)>
        send;
    // The server answers once the operation has ended (ExecuteStatement with
    // runAsync false): no poll follows the reply.
    bool endsWithReply = false;
    // The caller reads the whole result at once (a catalog function): its
    // first block is asked for in the same write as its schema.
    bool drainedAtOnce = false;
};

// Runs the operation request starts as a statement's execution runs: the
// wait (query timeout, SQLCancel), the schema, the result attached without
// rows, to be fetched like any other. SQL_SUCCESS or SQL_ERROR.
SQLRETURN runOperation(driver::Statement& stmt, const OperationRequest& request);

// Executes the statement's text (a short listing command) with runAsync
// false, as HiveServer2 clients run their metadata commands: the server
// answers once it has run (its failure in the reply), which saves the poll
// and its pause. The caller drains the result at once (drainedAtOnce). Reads the result schema and attaches
// the new result (without rows); on failure the previous result stays attached. SQL_SUCCESS or SQL_ERROR. The
// query timeout is the server's; SQLCancel reaches the command only by dropping the connection. In an
// asynchronous call (runResumable) the command runs with runAsync true and its poll, as any statement does.
SQLRETURN runCommand(driver::Statement& stmt);
// Executes a complete text, parameter values in place (UTF-8), as runCommand
// does but with runAsync true, waiting for the operation to end (polling as
// the asynchronous execution does, with the pauses below between polls).
SQLRETURN runText(driver::Statement& stmt, const std::string& text);
// The same, the log showing logged in place of text (which holds bound values).
SQLRETURN runText(driver::Statement& stmt, const std::string& text, const std::string& logged);
// runText on this statement, for the parameter rows.
RunText runner(driver::Statement& stmt);

// Runs body, the whole of a call of function (a catalog function) whose
// operations start through runOperation. With asynchronous execution on, its
// first operation is waited for across calls: the call answers
// SQL_STILL_EXECUTING while the server runs it, and each later call runs
// body again from its start (with the same arguments, as ODBC asks), its
// first operation one poll, until the operation has ended; body then goes on
// to its end within that call, its further operations waited for there.
SQLRETURN runResumable(driver::Statement& stmt, int function, const std::function<SQLRETURN()>& body);

// Function answers SQL_STILL_EXECUTING: its next call goes on with it.
SQLRETURN stillExecuting(driver::Statement& stmt, int function);
// SQLCancel came while a function executed asynchronously on the statement:
// the function ends (an execution's result goes, closing its operation) and
// fails with HY008; true then. False when no such cancel is pending.
bool cancelledWhileAsync(driver::Statement& stmt);

// Waiting for an operation to end. After a poll the server answered at once,
// the pause starts at kFirstPollPause and grows by nextPollPause: it stays
// within 2 ms or a twentieth of the time waited so far (so an operation that
// ends is seen within 5% of its time) and never passes 10 ms. A poll that
// took kHeldPoll or more (the server held it: long polling) is followed by
// the next one at once.
constexpr std::chrono::microseconds kFirstPollPause{250};
constexpr std::chrono::microseconds kHeldPoll{5000};
std::chrono::microseconds nextPollPause(std::chrono::microseconds pause, std::chrono::microseconds waited);

// Asks the server to cancel the statement's own operation: the one being
// waited for, else that of its attached result.
SQLRETURN cancelStatement(driver::Statement& stmt);

// Marks, while it lives, a call of the statement that may wait on the server.
// Release stores, not sequentially consistent ones: SQLCancel only looks
// whether a call runs, and a full barrier on every SQLFetch of a row cost
// about a fifth of SQLGetData's per-row time.
struct WaitingCall {
    explicit WaitingCall(driver::Statement& stmt) : stmt(stmt) {
        stmt.waitingCall.store(true, std::memory_order_release);
    }
    ~WaitingCall() { stmt.waitingCall.store(false, std::memory_order_release); }
    WaitingCall(const WaitingCall&) = delete;
    WaitingCall& operator=(const WaitingCall&) = delete;
    driver::Statement& stmt;
};

// The bodies of SQLPrepare(W) and SQLExecDirect(W): a new UTF-8 text replaces
// the statement's text and result. The export leaves text empty for a null
// pointer or a bad length, which is refused (HY009, shown and posted as
// "<function> - bad params"). function is the name of the export that was
// called, as its refusal and log lines name it.
SQLRETURN prepareStatement(driver::Statement& stmt, const std::optional<std::string>& text,
                           const char* function);
SQLRETURN executePrepared(driver::Statement& stmt);
SQLRETURN executeDirect(driver::Statement& stmt, const std::optional<std::string>& text, const char* function);
SQLRETURN closeCursor(driver::Statement& stmt);
// A prepared query that has not run is described without its rows: the
// server runs it wrapped so that it returns none, its markers as NULL. Other
// statements never run early. True when the statement has a result to describe.
bool describeBeforeExecution(driver::Statement& stmt);
// SQLParamData: the next data-at-execution parameter's token, or the run
// once every value has come.
SQLRETURN continueExecution(driver::Statement& stmt, SQLPOINTER* token);
// SQLNativeSql: text as it goes to the server (names split, escapes
// translated unless the connection turns that off).
SQLRETURN nativeSql(driver::Connection& conn, std::string_view text, std::string& out);

// Forgets the statement's text, row position and result set; bindings stay.
SQLRETURN resetStatement(driver::Statement& stmt);

}  // namespace plexor::statement
