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
SQLRETURN allocEnvFromHandleCall(SQLHANDLE* out) {
    ODBCLogPrint(LOG_DEBUG, "SQLAllocHandle-SQL_HANDLE_ENV called");
    ODBCLogPrint(LOG_DEBUG, "SQLAllocEnv called");
    return allocEnvironment(out);
}

SQLRETURN allocConnect(SQLHANDLE env, SQLHANDLE* out) {
    ODBCLogPrint(LOG_DEBUG, "SQLAllocConnect - start");
    return ODBCGuard<ODBCEnv>("SQLAllocConnect", env, DiagReset::Clear,
                              [&](ODBCEnv& record) { return allocConnection(record, out); });
}

SQLRETURN allocStmt(SQLHANDLE dbc, SQLHANDLE* out) {
    ODBCLogPrint(LOG_DEBUG, "SQLAllocStmt - start");
    return ODBCGuard<ODBCConn>("SQLAllocStmt", dbc, DiagReset::Clear,
                               [&](ODBCConn& record) { return newStatement(record, out); });
}

// Not ODBCGuard: once the record is freed there are no diagnostics left to
// read the return code from.
template <typename Record>
SQLRETURN freeChecked(const char* function, SQLHANDLE handle, SQLRETURN (*free)(Record&)) {
    if (!ODBCCheckHandle(handle, Record::kHandleType)) return SQL_INVALID_HANDLE;
    return ODBCGuardAny(function, [&] { return free(*static_cast<Record*>(handle)); });
}

// Every descriptor of this driver is one of a statement's four.
SQLRETURN refuseFreeingDescriptor(SQLHANDLE handle) {
    return ODBCGuard<ODBCDesc>("SQLFreeHandle", handle, DiagReset::Clear, [](ODBCDesc& desc) {
        postAlert(diagnosticsOf(desc), SqlState::AutomaticDescriptor, -1,
                  "SQLFreeHandle called for descriptor");
        return SQLRETURN{SQL_ERROR};
    });
}

SQLRETURN freeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    switch (type) {
        case SQL_HANDLE_ENV:
            ODBCLogPrint(LOG_DEBUG, "SQLFreeHandle called:SQL_HANDLE_ENV");
            return freeChecked<ODBCEnv>("SQLFreeHandle", handle, freeEnvironment);
        case SQL_HANDLE_DBC:
            ODBCLogPrint(LOG_DEBUG, "SQLFreeHandle called:SQL_HANDLE_DBC");
            return freeChecked<ODBCConn>("SQLFreeHandle", handle, freeConnection);
        case SQL_HANDLE_STMT:
            ODBCLogPrint(LOG_DEBUG, "SQLFreeHandle called:SQL_HANDLE_STMT, ptr : %p", handle);
            return freeChecked<ODBCStmt>("SQLFreeHandle", handle, freeStatement);
        case SQL_HANDLE_DESC:
            ODBCLogPrint(LOG_DEBUG, "SQLFreeHandle called:SQL_HANDLE_DESC");
            return refuseFreeingDescriptor(handle);
        default: ODBCCheckHandle(handle, type); return SQL_INVALID_HANDLE;
    }
}

// A type SQLAllocHandle does not know: refused on the input handle, whatever
// kind of handle its type word says it is.
SQLRETURN refuseHandleType(SQLSMALLINT type, SQLHANDLE input) {
    const SQLSMALLINT inputType = input != nullptr ? *static_cast<const int16_t*>(input) : SQLSMALLINT{0};
    return ODBCGuardTyped("SQLAllocHandle", inputType, input, DiagReset::Clear, [&](DiagList& diag) {
        postDiag(diag, SqlState::InvalidAttribute, -1, "Invalid handle type: %d", type);
        return SQLRETURN{SQL_ERROR};
    });
}

SQLRETURN refuseExplicitDescriptor(SQLHANDLE dbc) {
    return ODBCGuard<ODBCConn>("SQLAllocHandle", dbc, DiagReset::Clear, [](ODBCConn& conn) {
        postAlert(conn.diag, SqlState::NotImplemented, -1,
                  "SQLAllocHandle - Explicit descriptor requested - not supported");
        return SQLRETURN{SQL_ERROR};
    });
}

SQLRETURN freeStmt(ODBCStmt& stmt, SQLUSMALLINT option) {
    switch (option) {
        case SQL_UNBIND:
            ODBCLogPrint(LOG_DEBUG, "SQLFreeStmt called for Col bindings");
            unbindColumns(stmt);
            break;
        case SQL_RESET_PARAMS:
            ODBCLogPrint(LOG_DEBUG, "SQLFreeStmt called for params");
            unbindParams(stmt);
            break;
        case SQL_CLOSE:
            // Closing the cursor keeps the prepared text, so it can run again.
            ODBCLogPrint(LOG_DEBUG, "SQLFreeStmt called for Result");
            closeResultSet(stmt);
            break;
        default:
            ODBCLogPrint(LOG_DEBUG, "SQLFreeStmt called for Result");
            resetStatement(stmt);
            break;
    }
    return SQL_SUCCESS;
}

}  // namespace

PLEXOR_EXPORT SQLRETURN SQL_API SQLAllocEnv(SQLHENV* out) {
    ODBCLogPrint(LOG_DEBUG, "SQLAllocEnv called");
    return ODBCGuardAny("SQLAllocEnv", [&] { return allocEnvironment(out); });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLAllocConnect(SQLHENV env, SQLHDBC* out) { return allocConnect(env, out); }

PLEXOR_EXPORT SQLRETURN SQL_API SQLAllocStmt(SQLHDBC dbc, SQLHSTMT* out) { return allocStmt(dbc, out); }

PLEXOR_EXPORT SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* out) {
    return ODBCGuardAny("SQLAllocHandle", [&] {
        switch (type) {
            case SQL_HANDLE_ENV: return allocEnvFromHandleCall(out);
            case SQL_HANDLE_DBC:
                ODBCLogPrint(LOG_DEBUG, "SQLAllocHandle-SQL_HANDLE_DBC called");
                return allocConnect(input, out);
            case SQL_HANDLE_STMT:
                ODBCLogPrint(LOG_DEBUG, "SQLAllocHandle-SQL_HANDLE_stmt called");
                return allocStmt(input, out);
            case SQL_HANDLE_DESC: return refuseExplicitDescriptor(input);
            default: return refuseHandleType(type, input);
        }
    });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle) {
    return ODBCGuardAny("SQLFreeHandle", [&] { return freeHandle(type, handle); });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLFreeEnv(SQLHENV env) {
    ODBCLogPrint(LOG_INFO, "SQLFreeEnv called");
    return freeChecked<ODBCEnv>("SQLFreeEnv", env, freeEnvironment);
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLFreeConnect(SQLHDBC dbc) {
    SQLRETURN result = freeChecked<ODBCConn>("SQLFreeConnect", dbc, freeConnection);
    ODBCLogPrint(LOG_INFO, "SQLFreeConnect called");
    return result;
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLDisconnect(SQLHDBC dbc) {
    SQLRETURN result = ODBCGuard<ODBCConn>("SQLDisconnect", dbc, DiagReset::Clear,
                                           [](ODBCConn& conn) { return disconnect(conn); });
    ODBCLogPrint(LOG_INFO, "SQLDisconnect called");
    return result;
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) {
    ODBCLogPrint(LOG_INFO, "SQLFreeStmt called, %p with option %d", stmt, option);
    return ODBCGuard<ODBCStmt>("SQLFreeStmt", stmt, DiagReset::Clear,
                               [&](ODBCStmt& record) { return freeStmt(record, option); });
}
