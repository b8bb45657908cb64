#include "driver/attributes.h"

#include <algorithm>

#include <cstdint>

#include "driver/answer.h"
#include "driver/log.h"
#include "platform/odbc_3_8.h"
#include "driver/text.h"

namespace plexor::driver {

namespace {

SQLRETURN answer32(SQLPOINTER target, int32_t value) { return answerValue(target, SQLINTEGER{value}); }

SQLRETURN unknownAttribute(DiagList& diag, SQLINTEGER attribute) {
    postDiag(diag, SqlState::InvalidAttribute, -1, "Invalid attribute identifier: %d",
             static_cast<int>(attribute));
    return SQL_ERROR;
}

// The transport's packets are the server's; the driver offers no size.
SQLRETURN packetSizeRefused(DiagList& diag) {
    postDiag(diag, SqlState::NotImplemented, -1, "SQL_ATTR_PACKET_SIZE - option not implemented");
    return SQL_ERROR;
}

}  // namespace

// ---- Environment ----

SQLRETURN setEnvAttr(Environment& env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength) {
    logPrint(LOG_DEBUG, "SQLSetEnvAttr called");
    switch (attribute) {
        case SQL_ATTR_ODBC_VERSION: env.odbcVersion = low32(value); return SQL_SUCCESS;
        case SQL_ATTR_CONNECTION_POOLING: env.connectionPooling = low32(value); return SQL_SUCCESS;
        case SQL_ATTR_CP_MATCH: env.cpMatch = low32(value); return SQL_SUCCESS;
        case SQL_ATTR_OUTPUT_NTS: env.outputNTS = low32(value); return SQL_SUCCESS;
        default: return unknownAttribute(env.diag, attribute);
    }
}

SQLRETURN getEnvAttr(Environment& env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                     SQLINTEGER* stringLength) {
    logPrint(LOG_DEBUG, "SQLGetEnvAttr called");
    switch (attribute) {
        case SQL_ATTR_ODBC_VERSION: return answer32(value, env.odbcVersion);
        case SQL_ATTR_CONNECTION_POOLING: return answer32(value, env.connectionPooling);
        case SQL_ATTR_CP_MATCH: return answer32(value, env.cpMatch);
        case SQL_ATTR_OUTPUT_NTS: return answer32(value, env.outputNTS);
        default: return unknownAttribute(env.diag, attribute);
    }
}

// SQL_ATTR_ASYNC_DBC_EVENT, which unixODBC's headers do not name.
constexpr SQLINTEGER kAsyncDbcEvent = 119;

bool refusedAsyncAttr(DiagList& diag, SQLINTEGER attribute, SQLPOINTER value) {
    const auto switched = reinterpret_cast<SQLULEN>(value);
    if (attribute == SQL_ATTR_ASYNC_ENABLE && switched != SQL_ASYNC_ENABLE_OFF && switched != SQL_ASYNC_ENABLE_ON) {
        postDiag(diag, SqlState::InvalidAttributeValue, -1, "Invalid attribute value for SQL_ATTR_ASYNC_ENABLE");
        return true;
    }
    const bool refused = attribute == SQL_ATTR_ASYNC_STMT_EVENT || attribute == kAsyncDbcEvent ||
                         (attribute == SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE && switched != SQL_ASYNC_DBC_ENABLE_OFF);
    if (!refused) return false;
    postDiag(diag, SqlState::NotImplemented, -1,
             "Optional feature not implemented: only statements execute asynchronously, without notification");
    return true;
}

// ---- Connection ----

namespace {

// The stored connection attributes; null for the others.
int32_t* storedConnectField(Connection& conn, SQLINTEGER attribute) {
    switch (attribute) {
        case SQL_QUERY_TIMEOUT: return &conn.queryTimeout;
        case SQL_MAX_ROWS: return &conn.maxRows;
        case SQL_ATTR_ASYNC_ENABLE: return &conn.asyncEnable;
        case SQL_ATTR_ACCESS_MODE: return &conn.accessMode;
        case SQL_ATTR_AUTOCOMMIT: return &conn.autocommit;
        case SQL_ATTR_TXN_ISOLATION: return &conn.txnIsolation;
        case SQL_ATTR_ODBC_CURSORS: return &conn.odbcCursors;
        case SQL_ATTR_QUIET_MODE: return &conn.quietMode;
        case SQL_ATTR_METADATA_ID: return &conn.metadataId;
        default: return nullptr;
    }
}

// ODBC gives these the width of a pointer; the rest are 32 bits.
bool isPointerWideConnectAttr(SQLINTEGER attribute) {
    return attribute == SQL_QUERY_TIMEOUT || attribute == SQL_MAX_ROWS ||
           attribute == SQL_ATTR_ASYNC_ENABLE || attribute == SQL_ATTR_ODBC_CURSORS ||
           attribute == SQL_ATTR_QUIET_MODE;
}

bool isIgnoredConnectAttr(SQLINTEGER attribute) {
    switch (attribute) {
        case SQL_ATTR_TRACE:
        case SQL_ATTR_TRACEFILE:
        case SQL_ATTR_TRANSLATE_LIB:
        case SQL_ATTR_TRANSLATE_OPTION:
        case SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE:  // off, as it stays
        case SQL_ATTR_CONNECTION_DEAD: return true;
        default: return false;
    }
}

// The entry line, and the same line with " is done!" once the value is kept.
void logConnectAttr(const char* ending, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length) {
    logPrint(LOG_DEBUG, "SQLSetConnectAttr, Attr: %d, DataPtr: %p, DataSize: %d%s",
                 static_cast<int>(attribute), value, static_cast<int>(length), ending);
}

}  // namespace

SQLRETURN setConnectAttr(Connection& conn, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER stringLength) {
    logConnectAttr("", attribute, value, stringLength);
    // The driver behaves the same for narrow and wide applications, which
    // ODBC says a driver answers with SQL_ERROR (and the Driver Manager reads
    // no record of).
    if (attribute == SQL_ATTR_ANSI_APP) return SQL_ERROR;
    if (attribute == SQL_ATTR_PACKET_SIZE) return packetSizeRefused(conn.diag);
    if (refusedAsyncAttr(conn.diag, attribute, value)) return SQL_ERROR;
    if (attribute == SQL_ATTR_AUTOCOMMIT && low32(value) != SQL_AUTOCOMMIT_ON) {
        // The server commits every statement as it runs: the connection stays
        // in autocommit mode, and says that it replaced the value.
        postDiag(conn.diag, SqlState::OptionValueChanged, -1,
                 "Option value changed: the server commits every statement, autocommit stays on");
    } else if (int32_t* field = storedConnectField(conn, attribute)) {
        *field = low32(value);
    } else if (attribute == SQL_ATTR_LOGIN_TIMEOUT || attribute == SQL_ATTR_CONNECTION_TIMEOUT) {
        // Set by the application, they win over the connection keys; 0 is no limit.
        (attribute == SQL_ATTR_LOGIN_TIMEOUT ? conn.loginTimeout : conn.connectionTimeout) =
            std::max<int32_t>(0, low32(value));
    } else if (!isIgnoredConnectAttr(attribute)) {
        // Kept nowhere, so success would tell the application it took effect.
        postAlert(conn.diag, SqlState::InvalidAttribute, -1,
                  "SQLSetConnectAttr is not recognized, Attr: %d, DataPtr: %p, DataSize: %d",
                  static_cast<int>(attribute), value, static_cast<int>(stringLength));
        return SQL_ERROR;
    }
    logConnectAttr(" is done!", attribute, value, stringLength);
    return SQL_SUCCESS;
}

SQLRETURN getConnectAttr(Connection& conn, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER bufferLength,
                         SQLINTEGER* stringLength, bool wide) {
    logPrint(LOG_DEBUG, "%s, Attr: %d, DataPtr: %p, DataSize: %d",
                 wide ? "SQLGetConnectAttrW" : "SQLGetConnectAttr", static_cast<int>(attribute), value,
                 static_cast<int>(bufferLength));
    if (const int32_t* field = storedConnectField(conn, attribute)) {
        return isPointerWideConnectAttr(attribute) ? answerULen(value, *field) : answer32(value, *field);
    }
    switch (attribute) {
        // Until the application sets them the keys decide: 0 says none was set here.
        case SQL_ATTR_LOGIN_TIMEOUT: return answer32(value, std::max<int32_t>(0, conn.loginTimeout));
        case SQL_ATTR_CONNECTION_TIMEOUT:
            return answer32(value, std::max<int32_t>(0, conn.connectionTimeout));
        case SQL_ATTR_AUTO_IPD: return answer32(value, conn.autoIPD);
        case SQL_ATTR_TRACE:
        case SQL_ATTR_TRACEFILE:
        case SQL_ATTR_TRANSLATE_LIB:
        case SQL_ATTR_TRANSLATE_OPTION: return SQL_SUCCESS;
        case SQL_ATTR_PACKET_SIZE: return packetSizeRefused(conn.diag);
        case SQL_ATTR_CONNECTION_DEAD:
            // Alive while the server session is open.
            return answer32(value, hasLiveSession(conn) ? SQL_CD_FALSE : SQL_CD_TRUE);
        case SQL_ATTR_CURRENT_CATALOG:
            return copyAnswerTo(wide, &conn.diag, currentDatabase(conn.settings), value, bufferLength,
                                stringLength, AnswerRules::Described);
        default: break;
    }
    const char* alertName = wide ? "SQLGetConnectAttrW" : "SQLGetConnectAttr not recognized";
    // Nothing is written, so success would hand the application whatever its
    // buffer held.
    postAlert(conn.diag, SqlState::InvalidAttribute, -1, "%s, Attr: %d, DataPtr: %p, DataSize: %d", alertName,
              static_cast<int>(attribute), value, static_cast<int>(bufferLength));
    return SQL_ERROR;
}

}  // namespace plexor::driver
