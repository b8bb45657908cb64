// Allocation, freeing and disconnecting, as the Driver Manager calls them.
#include "api/entry.h"
#include "api/export.h"
#include "connection/connection_record.h"
#include "driver/handles.h"
#include "driver/log.h"
#include "statement/execute.h"
#include "statement/result_set.h"

using namespace plexor::api;
using namespace plexor::driver;
using namespace plexor::connection;
using namespace plexor::statement;

namespace {

// Kept on purpose: the "SQLAllocHandle-SQL_HANDLE_..." log lines keep the
// wording of earlier releases ("SQL_HANDLE_stmt" included); users and support
// scripts grep existing logs for them.
// The log opens with the first environment where the library's load could not
// open it (Windows, whose loader lock forbids the shell call that finds its
// folder); elsewhere it is open already and this returns at once.
SQLRETURN openEnvironment(SQLHENV* out) {
    logStart();
    return allocEnvironment(out);
}

SQLRETURN allocEnvFromHandleCall(SQLHANDLE* out) {
    logPrint(LOG_DEBUG, "SQLAllocHandle-SQL_HANDLE_ENV called");
    logPrint(LOG_DEBUG, "SQLAllocEnv called");
    return openEnvironment(out);
}

SQLRETURN allocConnect(SQLHANDLE env, SQLHANDLE* out) {
    logPrint(LOG_DEBUG, "SQLAllocConnect - start");
    return guardCall<Environment>("SQLAllocConnect", env, DiagReset::Clear,
                              [&](Environment& record) { return allocConnection(record, out); });
}

SQLRETURN allocStmt(SQLHANDLE dbc, SQLHANDLE* out) {
    logPrint(LOG_DEBUG, "SQLAllocStmt - start");
    return guardCall<Connection>("SQLAllocStmt", dbc, DiagReset::Clear,
                               [&](Connection& record) { return newStatement(record, out); });
}

// Not guardCall: once the record is freed there are no diagnostics left to
// read the return code from.
template <typename Record>
SQLRETURN freeChecked(const char* function, SQLHANDLE handle, SQLRETURN (*free)(Record&)) {
    if (!checkHandle(handle, Record::kHandleType)) return SQL_INVALID_HANDLE;
    return guardAny(function, [&] { return free(*static_cast<Record*>(handle)); });
}

// Every descriptor of this driver is one of a statement's four.
SQLRETURN refuseFreeingDescriptor(SQLHANDLE handle) {
    return guardCall<Descriptor>("SQLFreeHandle", handle, DiagReset::Clear, [](Descriptor& desc) {
        postAlert(diagnosticsOf(desc), SqlState::AutomaticDescriptor, -1,
                  "SQLFreeHandle called for descriptor");
        return SQLRETURN{SQL_ERROR};
    });
}

SQLRETURN freeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    switch (type) {
        case SQL_HANDLE_ENV:
            logPrint(LOG_DEBUG, "SQLFreeHandle called:SQL_HANDLE_ENV");
            return freeChecked<Environment>("SQLFreeHandle", handle, freeEnvironment);
        case SQL_HANDLE_DBC:
            logPrint(LOG_DEBUG, "SQLFreeHandle called:SQL_HANDLE_DBC");
            return freeChecked<Connection>("SQLFreeHandle", handle, freeConnection);
        case SQL_HANDLE_STMT:
            logPrint(LOG_DEBUG, "SQLFreeHandle called:SQL_HANDLE_STMT, ptr : %p", handle);
            return freeChecked<Statement>("SQLFreeHandle", handle, freeStatement);
        case SQL_HANDLE_DESC:
            logPrint(LOG_DEBUG, "SQLFreeHandle called:SQL_HANDLE_DESC");
            return refuseFreeingDescriptor(handle);
        default: checkHandle(handle, type); return SQL_INVALID_HANDLE;
    }
}

// A type SQLAllocHandle does not know: refused on the input handle, whatever
// kind of handle its type word says it is.
SQLRETURN refuseHandleType(SQLSMALLINT type, SQLHANDLE input) {
    const SQLSMALLINT inputType = input != nullptr ? *static_cast<const int16_t*>(input) : SQLSMALLINT{0};
    return guardTyped("SQLAllocHandle", inputType, input, DiagReset::Clear, [&](DiagList& diag) {
        postDiag(diag, SqlState::InvalidAttribute, -1, "Invalid handle type: %d", type);
        return SQLRETURN{SQL_ERROR};
    });
}

SQLRETURN refuseExplicitDescriptor(SQLHANDLE dbc) {
    return guardCall<Connection>("SQLAllocHandle", dbc, DiagReset::Clear, [](Connection& conn) {
        postAlert(conn.diag, SqlState::NotImplemented, -1,
                  "SQLAllocHandle - Explicit descriptor requested - not supported");
        return SQLRETURN{SQL_ERROR};
    });
}

SQLRETURN freeStmt(Statement& stmt, SQLUSMALLINT option) {
    if (refuseWhileExecuting(stmt)) return SQL_ERROR;
    switch (option) {
        case SQL_UNBIND:
            logPrint(LOG_DEBUG, "SQLFreeStmt called for Col bindings");
            unbindColumns(stmt);
            break;
        case SQL_RESET_PARAMS:
            logPrint(LOG_DEBUG, "SQLFreeStmt called for params");
            unbindParams(stmt);
            break;
        case SQL_CLOSE:
            // Closing the cursor keeps the prepared text, so it can run again.
            logPrint(LOG_DEBUG, "SQLFreeStmt called for Result");
            closeResultSet(stmt);
            break;
        default:
            logPrint(LOG_DEBUG, "SQLFreeStmt called for Result");
            resetStatement(stmt);
            break;
    }
    return SQL_SUCCESS;
}

}  // namespace

PLEXOR_EXPORT SQLRETURN SQL_API SQLAllocEnv(SQLHENV* out) {
    logPrint(LOG_DEBUG, "SQLAllocEnv called");
    return guardAny("SQLAllocEnv", [&] { return openEnvironment(out); });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLAllocConnect(SQLHENV env, SQLHDBC* out) { return allocConnect(env, out); }

PLEXOR_EXPORT SQLRETURN SQL_API SQLAllocStmt(SQLHDBC dbc, SQLHSTMT* out) { return allocStmt(dbc, out); }

PLEXOR_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* out) {
    return guardAny("SQLAllocHandle", [&] {
        switch (type) {
            case SQL_HANDLE_ENV: return allocEnvFromHandleCall(out);
            case SQL_HANDLE_DBC:
                logPrint(LOG_DEBUG, "SQLAllocHandle-SQL_HANDLE_DBC called");
                return allocConnect(input, out);
            case SQL_HANDLE_STMT:
                logPrint(LOG_DEBUG, "SQLAllocHandle-SQL_HANDLE_stmt called");
                return allocStmt(input, out);
            case SQL_HANDLE_DESC: return refuseExplicitDescriptor(input);
            default: return refuseHandleType(type, input);
        }
    });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    return guardAny("SQLFreeHandle", [&] { return freeHandle(type, handle); });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLFreeEnv(SQLHENV env) {
    logPrint(LOG_INFO, "SQLFreeEnv called");
    return freeChecked<Environment>("SQLFreeEnv", env, freeEnvironment);
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLFreeConnect(SQLHDBC dbc) {
    SQLRETURN result = freeChecked<Connection>("SQLFreeConnect", dbc, freeConnection);
    logPrint(LOG_INFO, "SQLFreeConnect called");
    return result;
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC dbc) {
    SQLRETURN result = guardCall<Connection>("SQLDisconnect", dbc, DiagReset::Clear,
                                           [](Connection& conn) { return disconnect(conn); });
    logPrint(LOG_INFO, "SQLDisconnect called");
    return result;
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
    logPrint(LOG_INFO, "SQLFreeStmt called, %p with option %d", stmt, option);
    return guardCall<Statement>("SQLFreeStmt", stmt, DiagReset::Clear,
                               [&](Statement& record) { return freeStmt(record, option); });
}
