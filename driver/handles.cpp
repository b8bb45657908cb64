#include "driver/handles.h"

#include "driver/lists.h"
#include "driver/log.h"
#include "driver/text.h"

// Kept on purpose: the log lines name the routines that wrote them in earlier
// releases ("SQLAllocStmt : end", "_SQLFreeStmtAll ...", the spelling
// "desciptor" with them), and support scripts search logs for those texts.

namespace plexor::driver {

namespace {

void setUpDescriptor(Descriptor& desc, DescriptorType type, Statement* owner) {
    desc.descType = type;
    bool application = type == kARD || type == kAPD;
    desc.allocType = application ? SQL_DESC_ALLOC_AUTO : 0;
    desc.arraySize = application ? 1 : 0;
    desc.owner = owner;
}

}  // namespace

bool inheritedAcrossFork(const Connection& conn) {
    return conn.session != nullptr && conn.sessionOpenedBy != platform::processId();
}

std::unique_lock<RequestMutex> takeRequestLock(Connection& conn) {
    if (inheritedAcrossFork(conn)) return std::unique_lock<RequestMutex>(conn.requestLock, std::defer_lock);
    return std::unique_lock<RequestMutex>(conn.requestLock);
}

void dropSession(Connection& conn) {
    if (inheritedAcrossFork(conn)) {
        // Left as it is, on purpose: closing it would end the parent's
        // session (CloseSession) or stream (TLS close notify) on the socket
        // the parent still uses, and the session's reply reader would wait
        // for, and join, a thread that exists only in the parent. Its
        // transport and reader are this process's copies of memory and a
        // descriptor, gone when the process ends; kept reachable here.
        static std::mutex keeping;
        static auto* inherited = new std::vector<std::shared_ptr<connection::Session>>;
        const std::lock_guard<std::mutex> lock(keeping);
        inherited->push_back(std::move(conn.session));
        return;
    }
    conn.session.reset();
}

SQLRETURN allocEnvironment(SQLHENV* out) {
    // Without an environment there is no list to post on.
    if (out == nullptr) {
        logAlert("SQLAllocEnv - bad params");
        return SQL_ERROR;
    }
    *out = nullptr;
    *out = new Environment;
    return SQL_SUCCESS;
}

SQLRETURN allocConnection(Environment& env, SQLHDBC* out) {
    if (out == nullptr) {
        postAlert(env.diag, SqlState::NullPointer, -1, "SQLAllocConnect - bad params");
        return SQL_ERROR;
    }
    *out = nullptr;
    auto* conn = new Connection;
    conn->env = &env;
    linkAtTail(env.connections, conn);
    *out = conn;
    logPrint(LOG_DEBUG, "SQLAllocConnect - end");
    return SQL_SUCCESS;
}

SQLRETURN allocStatement(Connection& conn, const char* warehouse, SQLHSTMT* out) {
    if (out == nullptr) {
        postAlert(conn.diag, SqlState::NullPointer, -1, "SQLAllocStmt - bad params");
        return SQL_ERROR;
    }
    *out = nullptr;
    auto* stmt = new Statement;
    setTrimmedText(&stmt->dwName, warehouse);
    setUpDescriptor(stmt->ard, kARD, stmt);
    setUpDescriptor(stmt->ird, kIRD, stmt);
    setUpDescriptor(stmt->apd, kAPD, stmt);
    setUpDescriptor(stmt->ipd, kIPD, stmt);
    stmt->conn = &conn;
    stmt->asyncEnable = conn.asyncEnable;
    linkAtTail(conn.stmts, stmt);
    *out = stmt;
    logPrint(LOG_DEBUG, "SQLAllocStmt : end - New stmt: %p", static_cast<void*>(stmt));
    return SQL_SUCCESS;
}

SQLRETURN freeEnvironment(Environment& env) {
    logPrint(LOG_INFO, "_SQLFreeEnv started");
    env.diag.records.clear();
    // Connections left behind would keep a pointer to the freed environment.
    for (Connection* conn = env.connections; conn != nullptr;) {
        Connection* next = conn->next;
        freeConnection(*conn);
        conn = next;
    }
    env.connections = nullptr;
    delete &env;
    logPrint(LOG_INFO, "_SQLFreeEnv ended");
    return SQL_SUCCESS;
}

SQLRETURN freeConnection(Connection& conn) {
    conn.diag.records.clear();
    freeStatements(conn);
    dropSession(conn);
    if (conn.env == nullptr) return SQL_ERROR;
    unlinkRecord(conn.env->connections, &conn);
    delete &conn;
    logPrint(LOG_DEBUG, "_SQLFreeConnect ended");
    return SQL_SUCCESS;
}

void freeStatements(Connection& conn) {
    for (Statement* stmt = conn.stmts; stmt != nullptr;) {
        Statement* next = stmt->next;
        freeStatement(*stmt);
        stmt = next;
    }
    conn.stmts = nullptr;
}

namespace {

void freeRecords(Descriptor& desc) {
    DescriptorRecord* item = desc.items;
    desc.items = nullptr;
    while (item != nullptr) {
        DescriptorRecord* next = item->next;
        delete item;
        item = next;
    }
    desc.count = 0;
}

}  // namespace

void unbindColumns(Statement& stmt) { freeRecords(stmt.ard); }

void unbindParams(Statement& stmt) {
    freeRecords(stmt.apd);
    freeRecords(stmt.ipd);
}

SQLRETURN freeStatement(Statement& stmt) {
    logPrint(LOG_DEBUG, "_SQLFreeStmtAll started");
    stmt.diag.records.clear();
    if (stmt.conn == nullptr) return SQL_ERROR;
    logPrint(LOG_DEBUG, "_SQLFreeStmtAll - _SQLDetachStmt");
    unlinkRecord(stmt.conn->stmts, &stmt);
    // The text and the result set go with the record (its destructor).
    logPrint(LOG_DEBUG, "_SQLFreeStmtAll - _SQLFreeStmtResult");
    logPrint(LOG_DEBUG, "_SQLFreeStmtAll - _SQLFreeStmtCols");
    unbindColumns(stmt);
    logPrint(LOG_DEBUG, "_SQLFreeStmtAll - _SQLFreeStmtParams");
    unbindParams(stmt);
    wipeAndFreeText(&stmt.dwName);
    delete &stmt;
    logPrint(LOG_DEBUG, "_SQLFreeStmtAll ended");
    return SQL_SUCCESS;
}

bool refuseWhileExecuting(Statement& stmt) {
    if (stmt.asyncFunction == 0) return false;
    postDiag(stmt.diag, SqlState::FunctionSequenceError, -1,
             "Function sequence error: a function is still executing asynchronously on the statement");
    return true;
}

bool refuseWhileExecuting(Connection& conn) {
    for (const Statement* stmt = conn.stmts; stmt != nullptr; stmt = stmt->next) {
        if (stmt->asyncFunction == 0) continue;
        postDiag(conn.diag, SqlState::FunctionSequenceError, -1,
                 "Function sequence error: a statement is still executing asynchronously");
        return true;
    }
    return false;
}

bool refuseHandle(const void* handle) {
    if (handle == nullptr) logAlert("Null handle!!!");
    else logAlert("Handle type does not match!!!");
    return false;
}

DiagList* diagListOf(short handleType, void* handle) {
    if (handleType < kEnvHandle || handleType > kDescHandle) {
        logAlert("SQLGetDiagRec was called with desciptor handle");
        return nullptr;
    }
    if (!checkHandle(handle, handleType)) return nullptr;
    switch (handleType) {
        case kEnvHandle: return &diagnosticsOf(*static_cast<Environment*>(handle));
        case kConnHandle: return &diagnosticsOf(*static_cast<Connection*>(handle));
        case kStmtHandle: return &diagnosticsOf(*static_cast<Statement*>(handle));
        default: return &diagnosticsOf(*static_cast<Descriptor*>(handle));
    }
}

}  // namespace plexor::driver
