// Running statements and reading their results, as the Driver Manager calls them.
#include <optional>
#include <string>

#include "api/entry.h"
#include "api/export.h"

#include <cstring>
#include <string>

#include "driver/handles.h"
#include "driver/log.h"
#include "driver/text.h"
#include "statement/execute.h"
#include "statement/fetch.h"
#include "statement/get_data.h"

using namespace plexor::api;
using namespace plexor::driver;
using namespace plexor::statement;

namespace {

template <typename Body>
SQLRETURN onStmt(const char* function, SQLHSTMT stmt, DiagReset reset, Body&& body) {
    return guardCall<Statement>(function, stmt, reset, std::forward<Body>(body));
}

// The statement text an export received, in UTF-8; none for a null text or a
// length that is neither positive nor SQL_NTS, which the body refuses.
std::optional<std::string> statementText(const SQLCHAR* text, SQLINTEGER length) {
    if (text == nullptr || (length <= 0 && length != SQL_NTS)) return std::nullopt;
    const auto* narrow = reinterpret_cast<const char*>(text);
    return length == SQL_NTS ? std::string(narrow) : std::string(narrow, static_cast<size_t>(length));
}

std::optional<std::string> statementText(const SQLWCHAR* text, SQLINTEGER length) {
    if (text == nullptr || (length <= 0 && length != SQL_NTS)) return std::nullopt;
    return toUtf8(text, length);
}

char* textBuffer(SQLCHAR* buffer) { return reinterpret_cast<char*>(buffer); }
SQLWCHAR* textBuffer(SQLWCHAR* buffer) { return buffer; }

// SQLNativeSql(W): the text as the server receives it. Lengths count bytes
// of narrow text and characters of wide text.
template <typename Char>
SQLRETURN nativeSqlInto(SQLHDBC dbc, const char* function, const Char* in, SQLINTEGER inLength, Char* out,
                        SQLINTEGER bufferLength, SQLINTEGER* outLength) {
    return guardCall<Connection>(function, dbc, DiagReset::Clear, [&](Connection& conn) -> SQLRETURN {
        if (in == nullptr || (inLength < 0 && inLength != SQL_NTS)) {
            postDiag(conn.diag, in == nullptr ? SqlState::NullPointer : SqlState::InvalidLength, -1,
                     in == nullptr ? "Invalid use of null pointer" : "Invalid string or buffer length");
            return SQL_ERROR;
        }
        const int length = inLength == SQL_NTS ? -1 : inLength;
        std::string text;
        if constexpr (sizeof(Char) == 1) {
            text.assign(
                reinterpret_cast<const char*>(in),
                length < 0 ? std::strlen(reinterpret_cast<const char*>(in)) : static_cast<size_t>(length));
        } else {
            text = toUtf8(in, length);
        }
        std::string translated;
        if (nativeSql(conn, text, translated) != SQL_SUCCESS) return SQL_ERROR;
        // ODBC lets the length pointer be null, and a cut text say 01004.
        return copyAnswer(&conn.diag, translated, textBuffer(out), bufferLength, outLength,
                          AnswerRules::Described, Counted::InCharacters);
    });
}

SQLRETURN endTran(DiagList& diag, SQLSMALLINT completion) {
    logPrint(LOG_DEBUG, "SQLEndTran called");
    // Every statement is committed by the server as it runs: nothing is
    // pending, so both completions succeed, as ODBC lets a driver without
    // transactions answer.
    if (completion == SQL_COMMIT || completion == SQL_ROLLBACK) return SQL_SUCCESS;
    postDiag(diag, SqlState::InvalidTransactionCode, -1, "Invalid transaction operation code");
    return SQL_ERROR;
}

}  // namespace

PLEXOR_EXPORT SQLRETURN SQL_API SQLPrepareW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
    logPrint(LOG_DEBUG, "SQLPrepareW called on: %p", stmt);
    return onStmt("SQLPrepareW", stmt, DiagReset::Clear, [&](Statement& record) {
        return prepareStatement(record, statementText(text, length), "SQLPrepareW");
    });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLPrepare(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
    logPrint(LOG_DEBUG, "SQLPrepare called");
    return onStmt("SQLPrepare", stmt, DiagReset::Clear, [&](Statement& record) {
        return prepareStatement(record, statementText(text, length), "SQLPrepare");
    });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLExecute(SQLHSTMT stmt) {
    return onStmt("SQLExecute", stmt, DiagReset::Clear,
                  [](Statement& record) { return executePrepared(record); });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT stmt, SQLWCHAR* text, SQLINTEGER length) {
    logPrint(LOG_DEBUG, "SQLExecDirectW called on: %p", stmt);
    return onStmt("SQLExecDirectW", stmt, DiagReset::Clear, [&](Statement& record) {
        return executeDirect(record, statementText(text, length), "SQLExecDirectW");
    });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLExecDirect(SQLHSTMT stmt, SQLCHAR* text, SQLINTEGER length) {
    logPrint(
        LOG_DEBUG, "SQLExecDirect called, strlen is %d, pTextLength is %d",
        text != nullptr ? static_cast<int>(std::char_traits<char>::length(reinterpret_cast<char*>(text))) : 0,
        static_cast<int>(length));
    logPrint(LOG_DEBUG, "SQLExecDirect called on: %p", stmt);
    return onStmt("SQLExecDirect", stmt, DiagReset::Clear, [&](Statement& record) {
        return executeDirect(record, statementText(text, length), "SQLExecDirect");
    });
}

// Called from a second thread while the statement's own call runs: the
// statement's diagnostics belong to that call, which may be posting to them.
PLEXOR_EXPORT SQLRETURN SQL_API SQLCancel(SQLHSTMT stmt) {
    return onStmt("SQLCancel", stmt, DiagReset::Shared,
                  [](Statement& record) { return cancelStatement(record); });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT stmt) {
    return onStmt("SQLCloseCursor", stmt, DiagReset::Clear,
                  [](Statement& record) { return closeCursor(record); });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLFetch(SQLHSTMT stmt) {
    return onStmt("SQLFetch", stmt, DiagReset::Clear, [](Statement& record) { return fetchRowset(record); });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT stmt, SQLSMALLINT orientation, SQLLEN offset) {
    return onStmt("SQLFetchScroll", stmt, DiagReset::Clear,
                  [&](Statement& record) { return fetchScroll(record, orientation, offset); });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT stmt, SQLUSMALLINT orientation, SQLLEN offset,
                                                 SQLULEN* rowCount, SQLUSMALLINT* rowStatus) {
    return onStmt("SQLExtendedFetch", stmt, DiagReset::Clear, [&](Statement& record) {
        return extendedFetch(record, static_cast<SQLSMALLINT>(orientation), offset, rowCount, rowStatus);
    });
}

// SQLGetData empties the diagnostics only once its checks have passed.
PLEXOR_EXPORT SQLRETURN SQL_API SQLGetData(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType,
                                           SQLPOINTER data, SQLLEN bufferLength, SQLLEN* lengthPtr) {
    return onStmt("SQLGetData", stmt, DiagReset::Keep, [&](Statement& record) {
        return getData(record, column, cType, data, bufferLength, lengthPtr);
    });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT stmt, SQLSMALLINT* count) {
    return onStmt("SQLNumResultCols", stmt, DiagReset::Clear,
                  [&](Statement& record) { return getResultColumnCount(record, count); });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLRowCount(SQLHSTMT stmt, SQLLEN* count) {
    return onStmt("SQLRowCount", stmt, DiagReset::Clear,
                  [&](Statement& record) { return getRowCount(record, count); });
}

// A statement has one result: applications that loop over results stop here.
PLEXOR_EXPORT SQLRETURN SQL_API SQLMoreResults(SQLHSTMT stmt) {
    return onStmt("SQLMoreResults", stmt, DiagReset::Keep, [](Statement&) { return SQLRETURN{SQL_NO_DATA}; });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLEndTran(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT completion) {
    return guardTyped(
        "SQLEndTran", handleType, handle, DiagReset::Clear, [&](DiagList& diag) -> SQLRETURN {
            // Transactions belong to connections (and environments), not to statements or descriptors.
            if (handleType != SQL_HANDLE_ENV && handleType != SQL_HANDLE_DBC) {
                postDiag(diag, SqlState::InvalidAttribute, -1, "Invalid handle type: %d", handleType);
                return SQL_ERROR;
            }
            return endTran(diag, completion);
        });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLNativeSql(SQLHDBC dbc, SQLCHAR* in, SQLINTEGER inLength, SQLCHAR* out,
                                             SQLINTEGER bufferLength, SQLINTEGER* outLength) {
    return nativeSqlInto(dbc, "SQLNativeSql", in, inLength, out, bufferLength, outLength);
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLNativeSqlW(SQLHDBC dbc, SQLWCHAR* in, SQLINTEGER inLength, SQLWCHAR* out,
                                              SQLINTEGER bufferLength, SQLINTEGER* outLength) {
    return nativeSqlInto(dbc, "SQLNativeSqlW", in, inLength, out, bufferLength, outLength);
}
