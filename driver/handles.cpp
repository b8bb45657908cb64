#include "driver/handles.h"

#include "driver/lists.h"
#include "driver/log.h"
#include "driver/text.h"

// Kept on purpose: the log lines name the routines that wrote them in earlier
// releases ("SQLAllocStmt : end", "_SQLFreeStmtAll ...", the spelling
// "desciptor" with them), and support scripts search logs for those texts.

namespace plexor::driver {

namespace {

void setUpDescriptor(ODBCDesc& desc, ODBCDescType type, ODBCStmt* owner) {
    desc.descType = type;
    bool application = type == kARD || type == kAPD;
    desc.allocType = application ? SQL_DESC_ALLOC_AUTO : 0;
    desc.arraySize = application ? 1 : 0;
    desc.owner = owner;
}

}  // namespace

SQLRETURN allocEnvironment(SQLHENV* out) {
    // Without an environment there is no list to post on.
    if (out == nullptr) {
        ODBCLogAlert("SQLAllocEnv - bad params");
        return SQL_ERROR;
    }
    *out = nullptr;
    *out = new ODBCEnv;
    return SQL_SUCCESS;
}

SQLRETURN allocConnection(ODBCEnv& env, SQLHDBC* out) {
    if (out == nullptr) {
        postAlert(env.diag, SqlState::NullPointer, -1, "SQLAllocConnect - bad params");
        return SQL_ERROR;
    }
    *out = nullptr;
    auto* conn = new ODBCConn;
    conn->env = &env;
    ODBCLinkAtTail(env.connections, conn);
    *out = conn;
    ODBCLogPrint(LOG_DEBUG, "SQLAllocConnect - end");
    return SQL_SUCCESS;
}

SQLRETURN allocStatement(ODBCConn& conn, const char* warehouse, SQLHSTMT* out) {
    if (out == nullptr) {
        postAlert(conn.diag, SqlState::NullPointer, -1, "SQLAllocStmt - bad params");
        return SQL_ERROR;
    }
    *out = nullptr;
    auto* stmt = new ODBCStmt;
    setTrimmedText(&stmt->dwName, warehouse);
    setUpDescriptor(stmt->ard, kARD, stmt);
    setUpDescriptor(stmt->ird, kIRD, stmt);
    setUpDescriptor(stmt->apd, kAPD, stmt);
    setUpDescriptor(stmt->ipd, kIPD, stmt);
    stmt->conn = &conn;
    ODBCLinkAtTail(conn.stmts, stmt);
    *out = stmt;
    ODBCLogPrint(LOG_DEBUG, "SQLAllocStmt : end - New stmt: %p", static_cast<void*>(stmt));
    return SQL_SUCCESS;
}

SQLRETURN freeEnvironment(ODBCEnv& env) {
    ODBCLogPrint(LOG_INFO, "_SQLFreeEnv started");
    env.diag.records.clear();
    // Connections left behind would keep a pointer to the freed environment.
    for (ODBCConn* conn = env.connections; conn != nullptr;) {
        ODBCConn* next = conn->next;
        freeConnection(*conn);
        conn = next;
    }
    env.connections = nullptr;
    delete &env;
    ODBCLogPrint(LOG_INFO, "_SQLFreeEnv ended");
    return SQL_SUCCESS;
}

SQLRETURN freeConnection(ODBCConn& conn) {
    conn.diag.records.clear();
    freeStatements(conn);
    // The session's own layer closes it on the server as it goes.
    conn.session.reset();
    if (conn.env == nullptr) return SQL_ERROR;
    ODBCUnlink(conn.env->connections, &conn);
    delete &conn;
    ODBCLogPrint(LOG_DEBUG, "_SQLFreeConnect ended");
    return SQL_SUCCESS;
}

void freeStatements(ODBCConn& conn) {
    for (ODBCStmt* stmt = conn.stmts; stmt != nullptr;) {
        ODBCStmt* next = stmt->next;
        freeStatement(*stmt);
        stmt = next;
    }
    conn.stmts = nullptr;
}

namespace {

void freeRecords(ODBCDesc& desc) {
    ODBCDescItem* item = desc.items;
    desc.items = nullptr;
    while (item != nullptr) {
        ODBCDescItem* next = item->next;
        delete item;
        item = next;
    }
    desc.count = 0;
}

}  // namespace

void unbindColumns(ODBCStmt& stmt) { freeRecords(stmt.ard); }

void unbindParams(ODBCStmt& stmt) {
    freeRecords(stmt.apd);
    freeRecords(stmt.ipd);
}

SQLRETURN freeStatement(ODBCStmt& stmt) {
    ODBCLogPrint(LOG_DEBUG, "_SQLFreeStmtAll started");
    stmt.diag.records.clear();
    if (stmt.conn == nullptr) return SQL_ERROR;
    ODBCLogPrint(LOG_DEBUG, "_SQLFreeStmtAll - _SQLDetachStmt");
    ODBCUnlink(stmt.conn->stmts, &stmt);
    // The text and the result set go with the record (its destructor).
    ODBCLogPrint(LOG_DEBUG, "_SQLFreeStmtAll - _SQLFreeStmtResult");
    ODBCLogPrint(LOG_DEBUG, "_SQLFreeStmtAll - _SQLFreeStmtCols");
    unbindColumns(stmt);
    ODBCLogPrint(LOG_DEBUG, "_SQLFreeStmtAll - _SQLFreeStmtParams");
    unbindParams(stmt);
    wipeAndFreeText(&stmt.dwName);
    delete &stmt;
    ODBCLogPrint(LOG_DEBUG, "_SQLFreeStmtAll ended");
    return SQL_SUCCESS;
}

bool ODBCRefuseHandle(const void* handle) {
    if (handle == nullptr) ODBCLogAlert("Null handle!!!");
    else ODBCLogAlert("Handle type does not match!!!");
    return false;
}

DiagList* diagListOf(short handleType, void* handle) {
    if (handleType < kEnvHandle || handleType > kDescHandle) {
        ODBCLogAlert("SQLGetDiagRec was called with desciptor handle");
        return nullptr;
    }
    if (!ODBCCheckHandle(handle, handleType)) return nullptr;
    switch (handleType) {
        case kEnvHandle: return &diagnosticsOf(*static_cast<ODBCEnv*>(handle));
        case kConnHandle: return &diagnosticsOf(*static_cast<ODBCConn*>(handle));
        case kStmtHandle: return &diagnosticsOf(*static_cast<ODBCStmt*>(handle));
        default: return &diagnosticsOf(*static_cast<ODBCDesc*>(handle));
    }
}

}  // namespace plexor::driver
