#include "statement/execute.h"

#include <thrift/Thrift.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

#include "TCLIService.h"
#include "connection/session.h"
#include "driver/connection_settings.h"
#include "driver/log.h"
#include "driver/text.h"
#include "statement/escapes.h"
#include "statement/fetch.h"
#include "statement/params.h"
#include "statement/schema.h"
#include "statement/server_call.h"
#include "statement/sql_lexer.h"

// Kept on purpose: the log and diagnostic texts that name old routines
// ("_SQLExecStmtFromReq", "ProcessStmtForParams", "TCLIServiceClient ...
// failed") are those of earlier releases, which support scripts search for.

namespace plexor::statement {
using namespace driver;

std::chrono::microseconds nextPollPause(std::chrono::microseconds pause, std::chrono::microseconds waited) {
    using std::chrono::microseconds;
    const microseconds bound = std::min(microseconds(10000), std::max(microseconds(2000), waited / 20));
    return std::min(pause * 2, bound);
}

namespace {

using Lock = std::unique_lock<RequestMutex>;

constexpr const char* kExecuteFailed = "TCLIServiceClient ExecuteStatement failed, the error message is: ";
// How long SQLCancel waits for a request in flight before it drops the
// connection, and how often it looks whether a held poll took the cancel.
constexpr std::chrono::milliseconds kCancelWait(900);
constexpr std::chrono::milliseconds kCancelLookEvery(50);
constexpr const char* kCancelFailed = "TCLIServiceClient CancelOperation failed, the error message is: ";
// Kept on purpose: every statement goes out behind this comment line, with
// the vendor's old Ostrel name, because servers' query logs and workload tools
// pick out this driver's statements by it.
constexpr const char* kCommentLine = "--OSTREL ODBC DRIVER\n";

// Writes each dot-separated part of content as its own quoted identifier.
void writeQualifiedParts(const std::string& content, std::string& out) {
    size_t start = 0;
    for (;;) {
        const size_t dot = std::min(content.find('.', start), content.size());
        out += '`';
        for (size_t k = start; k < dot; ++k) {
            if (content[k] == '`') out += '`';
            out += content[k];
        }
        out += '`';
        if (dot == content.size()) return;
        out += '.';
        start = dot + 1;
    }
}

// `ds.sch`.`t` names three parts in one pair of quotes; each part gets its
// own quotes so the server reads them as a qualified name. The last part of a
// name is left as written, and so is everything in literals and comments.
std::string splitQualifiedNameText(std::string_view sql) {
    const std::vector<SqlToken> tokens = lexSql(sql);
    std::string out;
    out.reserve(sql.size() + 16);
    for (size_t i = 0; i < tokens.size(); ++i) {
        const SqlToken& token = tokens[i];
        const bool qualifies = token.kind == SqlTokenKind::QuotedName && token.closed &&
                               i + 1 < tokens.size() && tokens[i + 1].kind == SqlTokenKind::Symbol &&
                               sql[tokens[i + 1].begin] == '.';
        const std::string name = qualifies ? quotedNameValue(token.in(sql)) : std::string();
        if (name.find('.') != std::string::npos) {
            writeQualifiedParts(name, out);
        } else {
            out += token.in(sql);
        }
    }
    return out;
}

Lock requestLock(Statement& stmt) { return connection::lockRequests(*stmt.conn); }

bool connected(Statement& stmt) {
    if (stmt.conn != nullptr && hasLiveSession(*stmt.conn)) return true;
    postNoConnection(stmt);
    return false;
}

// What the state in a successful poll's answer means: the operation has ended
// (SQL_SUCCESS, or SQL_ERROR with a diagnostic) or is still under way
// (SQL_STILL_EXECUTING).
SQLRETURN pollOutcome(Statement& stmt, const hive::TGetOperationStatusResp& response) {
    const int32_t state = connection::wireNumber(response.operationState);
    switch (state) {
        case hive::TOperationState::FINISHED_STATE:
        case hive::TOperationState::CLOSED_STATE: return SQL_SUCCESS;
        case hive::TOperationState::CANCELED_STATE:
            logPrint(LOG_ERROR, "TCLIService.GetOperationStatus(): query canceled");
            postDiag(stmt.diag, SqlState::OperationCanceled, -1, "query cancelled");
            return SQL_ERROR;
        case hive::TOperationState::ERROR_STATE:
            logPrint(LOG_ERROR, "TCLIService.GetOperationStatus(): query has error");
            postServerError(stmt.diag, response.sqlState,
                            refusedToCompile("GetOperationStatus", response.errorMessage)
                                ? SqlState::SyntaxError
                                : SqlState::GeneralError,
                            response.errorCode, response.errorMessage);
            return SQL_ERROR;
        case hive::TOperationState::UKNOWN_STATE:
            logPrint(LOG_ERROR, "TCLIService.GetOperationStatus(): query has unknown state");
            postDiag(stmt.diag, SqlState::UnknownOperationState, 0, "unknown status");
            return SQL_ERROR;
        case hive::TOperationState::TIMEDOUT_STATE:
            // The server gave up on the operation: it will never finish.
            logPrint(LOG_ERROR, "TCLIService.GetOperationStatus(): query timed out");
            postDiag(stmt.diag, SqlState::TimeoutExpired, -1, "query timed out");
            return SQL_ERROR;
        case hive::TOperationState::INITIALIZED_STATE:
        case hive::TOperationState::RUNNING_STATE:
        case hive::TOperationState::PENDING_STATE: return SQL_STILL_EXECUTING;
        default:
            // A state this driver does not know may never end: polling on would wait for ever.
            logPrint(LOG_ERROR, "TCLIService.GetOperationStatus(): unknown state %d", int(state));
            postDiag(stmt.diag, SqlState::UnknownOperationState, 0, "unknown operation state %d", int(state));
            return SQL_ERROR;
    }
}

// Asks the server to cancel the operation; its answer does not change the
// caller's outcome (a failure to ask is posted with it).
SQLRETURN cancelOnServer(Statement& stmt, const hive::TOperationHandle& operation) {
    hive::TCancelOperationReq request;
    request.__set_operationHandle(operation);
    hive::TCancelOperationResp response;
    return callServer(stmt, "CancelOperation", kCancelFailed, response,
                      [&](hive::TCLIServiceClient& client) { client.CancelOperation(response, request); });
}

// The query timeout passed: the operation is cancelled on the server and the
// statement fails with HYT00.
SQLRETURN queryTimedOut(Statement& stmt, const hive::TOperationHandle& operation, int32_t limit) {
    logPrint(LOG_ERROR, "The query timeout of %d s expired: cancelling the operation", int(limit));
    cancelOnServer(stmt, operation);
    postDiag(stmt.diag, SqlState::TimeoutExpired, -1, "Query timeout expired (%d s)", int(limit));
    return SQL_ERROR;
}

// Marks a poll in flight for SQLCancel on another thread.
struct PollInFlight {
    explicit PollInFlight(Connection& conn) : conn(conn) { conn.pollInFlight = true; }
    ~PollInFlight() { conn.pollInFlight = false; }
    Connection& conn;
};

SQLRETURN cancelWithinTheWait(Statement& stmt, const hive::TOperationHandle& operation);

// SQLCancel came while a poll was held by the server: the operation is
// cancelled now, within the cancel's own wait (a server that does not answer
// the cancel loses the connection then, not at the connection timeout), and
// the statement fails with HY008.
SQLRETURN cancelledWhilePolling(Statement& stmt, const hive::TOperationHandle& operation) {
    {
        Lock lock = requestLock(stmt);
        cancelWithinTheWait(stmt, operation);
    }
    postDiag(stmt.diag, SqlState::OperationCanceled, -1, "Operation canceled");
    return SQL_ERROR;
}

using Clock = std::chrono::steady_clock;

// The wait for rs's operation begins: the query timeout counts from now, and
// the first poll goes at once.
void beginWait(Statement& stmt, ResultSet& rs) {
    ResultSet::OperationWait& wait = rs.wait;
    wait.start = Clock::now();
    wait.limit = connection::queryTimeoutSeconds(*stmt.conn, stmt.queryTimeout);
    wait.deadline = wait.start + std::chrono::seconds(wait.limit);
    wait.pauseBefore = std::chrono::microseconds(0);
    wait.pause = kFirstPollPause;
}

// One poll of the operation: SQL_STILL_EXECUTING while it runs, else how it
// ended. A poll the server held (long polling) has waited already, so the
// synchronous wait polls again at once; after one answered at once it pauses
// as nextPollPause says.
SQLRETURN pollOnce(Statement& stmt, ResultSet& rs) {
    ResultSet::OperationWait& wait = rs.wait;
    if (wait.limit > 0 && Clock::now() >= wait.deadline) return queryTimedOut(stmt, rs.operation, wait.limit);
    hive::TGetOperationStatusReq request;
    request.__set_operationHandle(rs.operation);
    hive::TGetOperationStatusResp response;
    const Clock::time_point sent = Clock::now();
    if (callServer(stmt, "GetOperationStatus", kExecuteFailed, response,
                   [&](hive::TCLIServiceClient& client) {
                       PollInFlight flight(*stmt.conn);
                       client.GetOperationStatus(response, request);
                   }) != SQL_SUCCESS)
        return SQL_ERROR;
    if (stmt.cancelRequested.exchange(false)) return cancelledWhilePolling(stmt, rs.operation);
    const SQLRETURN outcome = pollOutcome(stmt, response);
    if (outcome == SQL_SUCCESS && response.__isset.numModifiedRows) rs.modifiedRows = response.numModifiedRows;
    if (outcome != SQL_STILL_EXECUTING) return outcome;
    const Clock::time_point answered = Clock::now();
    const bool held = answered - sent >= std::max(wait.pause, kHeldPoll);
    wait.pauseBefore = held ? std::chrono::microseconds(0) : wait.pause;
    if (!held)
        wait.pause = nextPollPause(wait.pause,
                                   std::chrono::duration_cast<std::chrono::microseconds>(answered - wait.start));
    return SQL_STILL_EXECUTING;
}

// The synchronous wait's pause before its next poll; it ends by the query
// timeout's deadline.
void pauseBeforePoll(const ResultSet& rs) {
    const ResultSet::OperationWait& wait = rs.wait;
    if (wait.pauseBefore.count() == 0) return;
    std::this_thread::sleep_for(wait.limit > 0
                                    ? std::min<Clock::duration>(wait.pauseBefore, wait.deadline - Clock::now())
                                    : wait.pauseBefore);
}

// The operation's reply: the part of every starting call's reply the wait needs.
struct StartedOperation {
    hive::TStatus status;
    hive::TOperationHandle operationHandle;
};

// Starts the operation; on success rs owns it and SQLCancel can reach it.
SQLRETURN startOperation(Statement& stmt, ResultSet& rs, const OperationRequest& request) {
    const std::string failed = "TCLIServiceClient " + request.name + " failed, the error message is: ";
    StartedOperation started;
    const WaitingCall waiting(stmt);
    // Held on until the operation is recorded: SQLCancel reads it under this lock.
    Lock lock = requestLock(stmt);
    if (callServer(stmt, request.name.c_str(), failed.c_str(), started, [&](hive::TCLIServiceClient& client) {
            request.send(client, stmt.conn->session->handle, started.status, started.operationHandle);
        }) != SQL_SUCCESS)
        return SQL_ERROR;
    rs.operation = started.operationHandle;
    rs.operationOpen = true;
    stmt.executing = &rs;
    stmt.cancelRequested = false;
    return SQL_SUCCESS;
}

// logged is what the log shows of text (bound values are left out of it).
// With runAsync false the server answers once the statement has run (its
// failure in the reply's status), so no poll follows.
OperationRequest executeRequest(const std::string& text, const std::string& logged, bool runAsync = true) {
    std::string statement = kCommentLine + text;
    logPrint(LOG_INFO, "query : %s%s", kCommentLine, logged.c_str());
    return {"ExecuteStatement",
            [statement = std::move(statement), runAsync](
                hive::TCLIServiceClient& client, const hive::TSessionHandle& session, hive::TStatus& status,
                hive::TOperationHandle& operation) {
                hive::TExecuteStatementReq request;
                request.__set_sessionHandle(session);
                request.__set_statement(statement);
                request.__set_runAsync(runAsync);
                hive::TExecuteStatementResp response;
                client.ExecuteStatement(response, request);
                status = response.status;
                operation = response.operationHandle;
            },
            !runAsync};
}

// Starts the request's operation as the statement's running execution:
// SQL_STILL_EXECUTING once the server runs it, else SQL_ERROR.
SQLRETURN startRun(Statement& stmt, const OperationRequest& request) {
    if (!connected(stmt)) return SQL_ERROR;
    auto rs = std::make_shared<ResultSet>();
    rs->local = false;
    rs->conn = stmt.conn;
    rs->blocksWithSchema = request.drainedAtOnce;
    // On failure rs goes, and closes the operation it started.
    if (startOperation(stmt, *rs, request) != SQL_SUCCESS) return SQL_ERROR;
    beginWait(stmt, *rs);
    stmt.running = std::move(rs);
    return SQL_STILL_EXECUTING;
}

// The running execution has ended: SQLCancel no longer reaches it, and the
// statement hands it over (null when none ran).
std::shared_ptr<ResultSet> endRun(Statement& stmt) {
    Lock lock = requestLock(stmt);
    stmt.executing = nullptr;
    return std::move(stmt.running);
}

// The schema of a finished operation, when it has a result.
SQLRETURN readSchema(Statement& stmt, ResultSet& rs) {
    if (!rs.operation.hasResultSet) {
        // Nothing to fetch: SQLFetch must not ask the server for rows of a
        // statement that has none.
        rs.serverAtEnd = true;
        return SQL_SUCCESS;
    }
    logPrint(LOG_DEBUG, "_SQLExecStmtFromReq : retrieveSchema()");
    return retrieveSchema(stmt, rs) ? SQL_SUCCESS : SQL_ERROR;
}

// The running execution's operation has ended with outcome: its schema and
// the result attached (on failure the previous result stays).
SQLRETURN finishRun(Statement& stmt, SQLRETURN outcome) {
    if (outcome == SQL_SUCCESS) outcome = readSchema(stmt, *stmt.running);
    std::shared_ptr<ResultSet> ended = endRun(stmt);
    if (outcome != SQL_SUCCESS) return SQL_ERROR;
    logPrint(LOG_DEBUG, "_SQLExecStmtFromReq : retrieveSchema done, column count : %d",
             static_cast<int>(ended->columns.size()));
    attachResultSet(stmt, std::move(ended));
    return SQL_SUCCESS;
}

// One step of the running execution: a poll, and once the operation has
// ended, finishRun. SQL_STILL_EXECUTING while the operation runs.
SQLRETURN stepRun(Statement& stmt) {
    SQLRETURN outcome = pollOnce(stmt, *stmt.running);
    return outcome == SQL_STILL_EXECUTING ? outcome : finishRun(stmt, outcome);
}

// Starts the request's operation and polls it once at once, so that one
// the server has run by then ends in this call; one that ended with its
// reply is not polled.
SQLRETURN beginRun(Statement& stmt, const OperationRequest& request) {
    const SQLRETURN started = startRun(stmt, request);
    if (started != SQL_STILL_EXECUTING) return started;
    return request.endsWithReply ? finishRun(stmt, SQL_SUCCESS) : stepRun(stmt);
}

// Where a call of function leaves the statement's asynchronous execution:
// SQL_STILL_EXECUTING makes it the function under way (stillExecuting); any
// other outcome ends it.
SQLRETURN settleAsync(Statement& stmt, int function, SQLRETURN result) {
    if (result == SQL_STILL_EXECUTING) return stillExecuting(stmt, function);
    stmt.asyncFunction = 0;
    stmt.asyncCancelled = false;
    return result;
}

// Unwinds a resumable call whose first operation still runs on the server.
struct OperationStillRuns {};

// A resumable call's first operation may answer SQL_STILL_EXECUTING while it
// runs; its later ones are waited for.
struct ResumableCall {
    explicit ResumableCall(Statement& stmt) : stmt(stmt) { stmt.resumableOperation = true; }
    ~ResumableCall() { stmt.resumableOperation = false; }
    Statement& stmt;
};

// The first operation of a resumable call: started on the call's first
// entry, one poll on each later one; OperationStillRuns while it runs.
SQLRETURN resumableStep(Statement& stmt, const OperationRequest& request) {
    stmt.resumableOperation = false;
    const SQLRETURN result = stmt.running != nullptr ? stepRun(stmt) : beginRun(stmt, request);
    if (result == SQL_STILL_EXECUTING) throw OperationStillRuns{};
    return result;
}

// Runs the prepared text for function (SQLExecute, SQLExecDirect). With
// asynchronous execution on, a text without markers returns after its first
// poll, SQL_STILL_EXECUTING while the server runs it; parameter rows run as a
// resumable call (their first operation answers SQL_STILL_EXECUTING, the
// rows after it run to their end), and data at execution to its end.
SQLRETURN runPrepared(Statement& stmt, int function) {
    stmt.moreBlocks = 1;
    if (stmt.asyncEnable == SQL_ASYNC_ENABLE_OFF || !markerOffsets(stmt.statementText).empty())
        return runResumable(stmt, function, [&] { return executeText(stmt, stmt.statementText, runner(stmt)); });
    return settleAsync(stmt, function, beginRun(stmt, executeRequest(stmt.statementText, stmt.statementText)));
}

// The next call of function, whose execution is under way asynchronously.
SQLRETURN resumeExecution(Statement& stmt, int function) {
    // Parameter rows go on as they began: their call runs again.
    if (!markerOffsets(stmt.statementText).empty()) return runPrepared(stmt, function);
    if (cancelledWhileAsync(stmt)) return SQL_ERROR;
    if (stmt.running == nullptr) return settleAsync(stmt, function, postNoConnection(stmt));
    return settleAsync(stmt, function, stepRun(stmt));
}

// Translates the ODBC escapes of text in place, unless the connection sends
// the server's own SQL; false with the refusal posted.
bool escapesTranslated(Statement& stmt, std::string& text) {
    if (stmt.conn != nullptr && !stmt.conn->settings.escapeTranslation) return true;
    std::string translated;
    SqlRefusal refusal;
    if (!translateEscapes(text, translated, refusal)) {
        postDiag(stmt.diag, refusal.state, -1, "%s", refusal.message.c_str());
        return false;
    }
    text = std::move(translated);
    return true;
}

bool isWord(std::string_view sql, const SqlToken& token, std::string_view word) {
    if (token.kind != SqlTokenKind::Word || token.size != word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(sql[token.begin + i])) != word[i]) return false;
    return true;
}

bool isBlankOrComment(const SqlToken& token) {
    return token.kind == SqlTokenKind::Blank || token.kind == SqlTokenKind::LineComment ||
           token.kind == SqlTokenKind::BlockComment;
}

// The text as a query that returns no rows, markers read as NULL; empty when
// the text is not a query (SELECT or WITH first), which never runs early.
std::string describingQuery(const std::string& text) {
    const std::vector<SqlToken> tokens = lexSql(text);
    auto first = std::find_if_not(tokens.begin(), tokens.end(), isBlankOrComment);
    if (first == tokens.end() || !(isWord(text, *first, "SELECT") || isWord(text, *first, "WITH"))) return "";
    // A closing ";" would end the query inside the parentheses.
    auto last = std::find_if(tokens.rbegin(), tokens.rend(), [&](const SqlToken& token) {
        return !isBlankOrComment(token) && !(token.kind == SqlTokenKind::Symbol && text[token.begin] == ';');
    });
    std::string query = "SELECT * FROM (\n";
    for (auto token = first; token != last.base(); ++token)
        query += token->kind == SqlTokenKind::Marker ? std::string_view("NULL") : token->in(text);
    return query + "\n) plexor_description LIMIT 0";
}

// Only dropping the transport stops a request to a server that does not
// answer: the waiting call then fails with HY008, and the connection is dead.
// A close held back on the session is dropped with it, never sent: the
// cancel may not hold the request lock that covers it, and the server drops
// the operation with the connection's session.
SQLRETURN dropForCancel(Connection& conn) {
    logPrint(LOG_WARN, "SQLCancel : the server does not answer; dropping the connection");
    conn.requestCancelled = true;
    connection::interruptTransport(conn);
    return SQL_SUCCESS;
}

// SQLCancel's own CancelOperation, with the request lock held: it waits no
// longer than any other part of the cancel for the answer to begin, and a
// request that cannot be sent or answered ends in the same drop.
SQLRETURN cancelWithinTheWait(Statement& stmt, const hive::TOperationHandle& operation) {
    Connection& conn = *stmt.conn;
    hive::TCancelOperationReq request;
    request.__set_operationHandle(operation);
    hive::TCancelOperationResp response;
    try {
        // A close held back goes first, alone, so that the cancel's own
        // reply is still waited for within kCancelWait.
        if (!conn.session->sendHeldCloseWithin(kCancelWait)) return dropForCancel(conn);
        hive::TCLIServiceClient& client = conn.session->client();
        client.send_CancelOperation(request);
        if (!connection::replyWaiting(conn, kCancelWait)) return dropForCancel(conn);
        client.recv_CancelOperation(response);
    } catch (const apache::thrift::TException& error) {
        logPrint(LOG_ERROR, "%s%s", kCancelFailed, error.what());
        return dropForCancel(conn);
    }
    if (statusOk(response.status)) return SQL_SUCCESS;
    // The statement's diagnostics belong to the call that may be running on
    // it: the refusal is this call's code and a log line, not a record.
    logPrint(LOG_ERROR, "%s%s", kCancelFailed, response.status.errorMessage.c_str());
    return SQL_ERROR;
}

// Waits for the request lock until the cancel's wait ends; a cancel handed
// to a poll in flight stops waiting as soon as the polling thread has taken it.
void lockForCancel(Lock& lock, const Statement& stmt, bool handedToPoll,
                   std::chrono::steady_clock::time_point until) {
    while (!lock.try_lock_for(kCancelLookEvery)) {
        if (handedToPoll && !stmt.cancelRequested) return;
        if (std::chrono::steady_clock::now() >= until) return;
    }
}

}  // namespace

bool describeBeforeExecution(Statement& stmt) {
    if (stmt.ird.resultSet != nullptr || stmt.prepared != 1) return stmt.ird.resultSet != nullptr;
    const std::string query = describingQuery(stmt.statementText);
    if (query.empty()) return false;
    logPrint(LOG_DEBUG, "describing the prepared query before its execution");
    return runText(stmt, query) == SQL_SUCCESS;
}

RunText runner(Statement& stmt) {
    return [&stmt](const std::string& text, const std::string& logged) { return runText(stmt, text, logged); };
}

std::string splitQualifiedNames(std::string_view text) {
    std::string result = splitQualifiedNameText(text);
    if (result.size() != text.size()) {
        logPrint(LOG_DEBUG, "ProcessStmtForParams : re-split qualified identifiers : %s", result.c_str());
    }
    return result;
}

SQLRETURN runCommand(Statement& stmt) {
    // An asynchronous call keeps the poll: its command must be able to answer
    // SQL_STILL_EXECUTING, and to be cancelled, while it runs.
    const bool runAsync = stmt.resumableOperation;
    OperationRequest request = executeRequest(stmt.statementText, stmt.statementText, runAsync);
    request.drainedAtOnce = true;
    return runOperation(stmt, request);
}

SQLRETURN runText(Statement& stmt, const std::string& text) { return runText(stmt, text, text); }

SQLRETURN runText(Statement& stmt, const std::string& text, const std::string& logged) {
    return runOperation(stmt, executeRequest(text, logged));
}

SQLRETURN runOperation(Statement& stmt, const OperationRequest& request) {
    if (stmt.resumableOperation) return resumableStep(stmt, request);
    SQLRETURN result = beginRun(stmt, request);
    while (result == SQL_STILL_EXECUTING) {
        pauseBeforePoll(*stmt.running);
        result = stepRun(stmt);
    }
    return result;
}

SQLRETURN runResumable(Statement& stmt, int function, const std::function<SQLRETURN()>& body) {
    if (stmt.asyncEnable == SQL_ASYNC_ENABLE_OFF && stmt.asyncFunction == 0) return body();
    if (cancelledWhileAsync(stmt)) return SQL_ERROR;
    ResumableCall call(stmt);
    try {
        const SQLRETURN result = body();
        // A body that ended without reaching its first operation leaves none running.
        endRun(stmt);
        return settleAsync(stmt, function, result);
    } catch (const OperationStillRuns&) {
        return stillExecuting(stmt, function);
    } catch (...) {
        endRun(stmt);
        settleAsync(stmt, function, SQL_ERROR);
        throw;
    }
}

SQLRETURN stillExecuting(Statement& stmt, int function) {
    stmt.asyncFunction = function;
    return SQL_STILL_EXECUTING;
}

bool cancelledWhileAsync(Statement& stmt) {
    if (stmt.asyncFunction == 0 || !stmt.asyncCancelled.exchange(false)) return false;
    stmt.asyncFunction = 0;
    endRun(stmt);  // an execution's operation is closed with its result
    postDiag(stmt.diag, SqlState::OperationCanceled, -1, "Operation canceled");
    return true;
}

SQLRETURN cancelStatement(Statement& stmt) {
    logPrint(LOG_INFO, "SQLCancel - start");
    // Waiting for data at execution: nothing has gone to the server yet. Only
    // the flag is taken back here; the values put so far are dropped by the
    // statement's next execution, preparation or freeing.
    if (stmt.atExecution.pending.exchange(false)) return SQL_SUCCESS;
    if (stmt.conn == nullptr) return SQL_SUCCESS;
    // Nothing runs on the statement: ODBC 3 gives SQLCancel no effect, and the
    // open result reads on (no wait for a block asked for ahead, no request).
    if (stmt.executing == nullptr && stmt.asyncFunction == 0 && !stmt.waitingCall) return SQL_SUCCESS;
    Connection& conn = *stmt.conn;
    // In a child process (fork) a call in flight is its parent's, and so is
    // the socket that a cancel might have to drop.
    if (inheritedAcrossFork(conn)) return SQL_SUCCESS;
    // A poll the server holds (long polling) is handed the cancel: when it
    // comes back within the wait, the polling thread cancels the operation and
    // the connection goes on.
    const bool handedToPoll = conn.pollInFlight && stmt.executing != nullptr;
    // A function executing asynchronously learns of the cancel on its next call.
    if (stmt.asyncFunction != 0) stmt.asyncCancelled = true;
    if (handedToPoll) stmt.cancelRequested = true;
    // A request in flight holds the lock until its reply is read; a block
    // asked for ahead must have come in before the cancel can be sent. When
    // the server does not answer within the wait, only dropping the transport
    // stops the request (and the reply reader's read): the statement then
    // fails with HY008 and the connection is dead.
    const auto until = std::chrono::steady_clock::now() + kCancelWait;
    Lock lock(conn.requestLock, std::defer_lock);
    lockForCancel(lock, stmt, handedToPoll, until);
    if (handedToPoll && !stmt.cancelRequested.exchange(false)) return SQL_SUCCESS;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::max(until - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero()));
    if (!lock.owns_lock() || !blockAheadEndsWithin(conn, left)) return dropForCancel(conn);
    if (conn.session) conn.session->takeReplyAhead();
    // A fetch that had to wait has its block now; the result stays open.
    const ResultSet* running = stmt.executing;
    if (running == nullptr || !running->operationOpen || !hasLiveSession(conn)) return SQL_SUCCESS;
    return cancelWithinTheWait(stmt, running->operation);
}

SQLRETURN resetStatement(Statement& stmt) {
    stmt.statementText.clear();
    stmt.prepared = 0;
    stmt.atExecution.clear();
    closeResultSet(stmt);
    return SQL_SUCCESS;
}

SQLRETURN prepareStatement(Statement& stmt, const std::optional<std::string>& text, const char* function) {
    if (!text) {
        postAlert(stmt.diag, SqlState::NullPointer, -1, "%s - bad params", function);
        return SQL_ERROR;
    }
    std::string rewritten = splitQualifiedNameText(*text);
    if (!escapesTranslated(stmt, rewritten)) return SQL_ERROR;
    resetStatement(stmt);
    logPrint(LOG_DEBUG, "%s - query : %s", function, rewritten.c_str());
    stmt.statementText = std::move(rewritten);
    stmt.prepared = 1;
    return SQL_SUCCESS;
}

SQLRETURN executePrepared(Statement& stmt) {
    logPrint(LOG_DEBUG, "SQLExecute called on: %p", static_cast<void*>(&stmt));
    if (stmt.asyncFunction == SQL_API_SQLEXECUTE) return resumeExecution(stmt, SQL_API_SQLEXECUTE);
    if (stmt.prepared != 1) {
        postDiag(stmt.diag, SqlState::FunctionSequenceError, -1, "No prepared stmt");
        return SQL_ERROR;
    }
    return runPrepared(stmt, SQL_API_SQLEXECUTE);
}

SQLRETURN continueExecution(Statement& stmt, SQLPOINTER* token) {
    return paramData(stmt, stmt.statementText, token, runner(stmt));
}

SQLRETURN nativeSql(Connection& conn, std::string_view text, std::string& out) {
    SqlRefusal refusal;
    out = splitQualifiedNameText(text);
    if (!conn.settings.escapeTranslation) return SQL_SUCCESS;
    std::string translated;
    if (translateEscapes(out, translated, refusal)) {
        out = std::move(translated);
        return SQL_SUCCESS;
    }
    postDiag(conn.diag, refusal.state, -1, "%s", refusal.message.c_str());
    return SQL_ERROR;
}

SQLRETURN executeDirect(Statement& stmt, const std::optional<std::string>& text, const char* function) {
    if (stmt.asyncFunction == SQL_API_SQLEXECDIRECT) return resumeExecution(stmt, SQL_API_SQLEXECDIRECT);
    SQLRETURN result = prepareStatement(stmt, text, function);
    if (result == SQL_SUCCESS) result = runPrepared(stmt, SQL_API_SQLEXECDIRECT);
    logPrint(LOG_DEBUG, "%s exited on with %d", function, result);
    return result;
}

SQLRETURN closeCursor(Statement& stmt) {
    logPrint(LOG_INFO, "SQLCloseCursor called");
    if (stmt.ird.resultSet == nullptr) {
        postDiag(stmt.diag, SqlState::InvalidCursorState, -1, "Invalid cursor state");
        return SQL_ERROR;
    }
    closeResultSet(stmt);
    return SQL_SUCCESS;
}

}  // namespace plexor::statement
