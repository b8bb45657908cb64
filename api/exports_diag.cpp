// Reading diagnostic records: SQLGetDiagRec(W) and SQLGetDiagField(W).

#include "api/entry.h"
#include "api/export.h"
#include "driver/connection_settings.h"
#include "driver/answer.h"
#include "driver/diag.h"
#include "driver/handles.h"
#include "driver/log.h"
#include "driver/text.h"

using namespace plexor::api;
using namespace plexor::driver;

namespace {

constexpr const char* kClassOrigin = "ODBC 3.0";

DiagRecord* findRecord(DiagList& list, int recNumber) {
    if (recNumber < 1 || static_cast<size_t>(recNumber) > list.records.size()) return nullptr;
    return &list.records[static_cast<size_t>(recNumber) - 1];
}

// String fields: narrow lengths count bytes of narrow text, wide lengths
// count bytes of wide text, the whole text's even when it is cut.
SQLRETURN answerText(bool wide, void* info, SQLSMALLINT bufferLength, SQLSMALLINT* length,
                     std::string_view text) {
    return copyAnswerTo(wide, nullptr, text, info, bufferLength, length, AnswerRules::DiagRecord);
}

// Empty for an environment, a statement without a connection, or a
// connection that has no server yet.
std::string_view serverNameOf(SQLSMALLINT handleType, void* handle) {
    const Connection* conn = nullptr;
    if (handleType == SQL_HANDLE_DBC) conn = static_cast<Connection*>(handle);
    if (handleType == SQL_HANDLE_STMT) conn = static_cast<Statement*>(handle)->conn;
    return conn != nullptr && conn->settings.server != nullptr ? conn->settings.server : "";
}

bool isHeaderField(SQLSMALLINT identifier) {
    switch (identifier) {
        case SQL_DIAG_CURSOR_ROW_COUNT:
        case SQL_DIAG_ROW_COUNT:
        case SQL_DIAG_NUMBER:
        case SQL_DIAG_DYNAMIC_FUNCTION:
        case SQL_DIAG_DYNAMIC_FUNCTION_CODE: return true;
        default: return false;
    }
}

SQLRETURN getHeaderField(DiagList& list, bool wide, SQLSMALLINT handleType, void* handle,
                         SQLSMALLINT identifier, void* info, SQLSMALLINT bufferLength, SQLSMALLINT* length) {
    // SQLINTEGER, as the ODBC API defines this field.
    if (identifier == SQL_DIAG_NUMBER) return answerValue(info, static_cast<SQLINTEGER>(list.records.size()));
    if (handleType != SQL_HANDLE_STMT) return SQL_ERROR;
    Statement& stmt = *static_cast<Statement*>(handle);
    switch (identifier) {
        case SQL_DIAG_CURSOR_ROW_COUNT:
        case SQL_DIAG_ROW_COUNT: return answerValue(info, SQLLEN{stmt.rowCount});
        case SQL_DIAG_DYNAMIC_FUNCTION:
            return answerText(wide, info, bufferLength, length, stmt.statementText);
        default: return answerValue(info, SQLINTEGER{1});
    }
}

// Integer fields ignore BufferLength, which applications set to
// SQL_IS_INTEGER and the like; only a text needs a buffer length.
bool isTextRecordField(SQLSMALLINT identifier) {
    switch (identifier) {
        case SQL_DIAG_SQLSTATE:
        case SQL_DIAG_SUBCLASS_ORIGIN:
        case SQL_DIAG_CLASS_ORIGIN:
        case SQL_DIAG_MESSAGE_TEXT:
        case SQL_DIAG_CONNECTION_NAME:
        case SQL_DIAG_SERVER_NAME: return true;
        default: return false;
    }
}

SQLRETURN getRecordField(bool wide, SQLSMALLINT handleType, void* handle, SQLSMALLINT recNumber,
                         DiagRecord& record, SQLSMALLINT identifier, void* info, SQLSMALLINT bufferLength,
                         SQLSMALLINT* length) {
    switch (identifier) {
        case SQL_DIAG_SQLSTATE:
        case SQL_DIAG_SUBCLASS_ORIGIN: return answerText(wide, info, bufferLength, length, record.sqlState);
        case SQL_DIAG_CLASS_ORIGIN: return answerText(wide, info, bufferLength, length, kClassOrigin);
        case SQL_DIAG_MESSAGE_TEXT: return answerText(wide, info, bufferLength, length, record.message);
        case SQL_DIAG_CONNECTION_NAME: return answerText(wide, info, bufferLength, length, "");
        case SQL_DIAG_SERVER_NAME:
            return answerText(wide, info, bufferLength, length, serverNameOf(handleType, handle));
        case SQL_DIAG_NATIVE: *length = 0; return answerValue(info, SQLINTEGER{record.nativeError});
        case SQL_DIAG_ROW_NUMBER: return answerValue(info, SQLINTEGER{record.rowNumber});
        case SQL_DIAG_COLUMN_NUMBER: return answerValue(info, SQLINTEGER{record.columnNumber});
        default:
            logAlert("SQLGetDiagField called, HandleType: %d, RecNum: %d, InfoType: %d, BufLen: %d",
                         handleType, recNumber, identifier, bufferLength);
            return SQL_ERROR;
    }
}

SQLRETURN getDiagField(bool wide, SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber,
                       SQLSMALLINT identifier, SQLPOINTER info, SQLSMALLINT bufferLength,
                       SQLSMALLINT* lengthPtr) {
    logPrint(LOG_DEBUG,
                 wide ? "SQLGetDiagFieldW called, HandleType: %d, RecNum: %d, InfoType: %d, BufLen: %d"
                      : "SQLGetDiagField called, HandleType: %d, RecNum: %d, InfoType: %d, BufLen: %d",
                 handleType, recNumber, identifier, bufferLength);
    DiagList* list = diagListOf(handleType, handle);
    if (list == nullptr) return SQL_INVALID_HANDLE;
    // String answers never fail for want of a length holder.
    SQLSMALLINT localLength = 0;
    SQLSMALLINT* length = lengthPtr != nullptr ? lengthPtr : &localLength;
    if (isHeaderField(identifier)) {
        return getHeaderField(*list, wide, handleType, handle, identifier, info, bufferLength, length);
    }
    if (recNumber < 1 || (bufferLength < 0 && isTextRecordField(identifier))) {
        logAlert("GetDiagField  xxx1");
        return SQL_ERROR;
    }
    DiagRecord* record = findRecord(*list, recNumber);
    if (record == nullptr) return SQL_NO_DATA;
    return getRecordField(wide, handleType, handle, recNumber, *record, identifier, info, bufferLength,
                          length);
}

// What both forms of SQLGetDiagRec answer alike: the record asked for, its
// SQLSTATE (narrow or widened, with its terminator) and its native error.
// SQL_INVALID_HANDLE for a refused handle, SQL_NO_DATA when there is no such record.
template <typename Char>
SQLRETURN readRecordHeader(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber, Char* sqlState,
                           SQLINTEGER* nativeError, DiagRecord*& record) {
    DiagList* list = diagListOf(handleType, handle);
    if (list == nullptr) return SQL_INVALID_HANDLE;
    record = findRecord(*list, recNumber);
    if (record == nullptr) return SQL_NO_DATA;
    if (sqlState != nullptr) {
        for (size_t i = 0; i < sizeof record->sqlState; ++i) {
            sqlState[i] = static_cast<unsigned char>(record->sqlState[i]);
        }
    }
    if (nativeError != nullptr) *nativeError = record->nativeError;
    return SQL_SUCCESS;
}

SQLRETURN getDiagRec(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber, SQLCHAR* sqlState,
                     SQLINTEGER* nativeError, SQLCHAR* messageText, SQLSMALLINT bufferLength,
                     SQLSMALLINT* textLength) {
    logPrint(LOG_DEBUG, "SQLGetDiagRec called, HandleType: %d, RecNum: %d, BufLen: %d", handleType,
                 recNumber, bufferLength);
    DiagRecord* record = nullptr;
    SQLRETURN found = readRecordHeader(handleType, handle, recNumber, sqlState, nativeError, record);
    if (found != SQL_SUCCESS) return found;
    // A null length holder is allowed here; the message is returned all the same.
    auto* message = reinterpret_cast<char*>(messageText);
    SQLRETURN result =
        copyAnswer(nullptr, record->message, message, bufferLength, textLength, AnswerRules::DiagRecord);
    logPrint(LOG_DEBUG, "SQLGetDiagRec msg: %s",
                 message != nullptr && bufferLength > 0 ? message : "(unknown)");
    return result;
}

// bufferLength counts characters, as ODBC defines it for this function; the
// reported length is the whole message's, so a cut message is recognisable.
SQLRETURN getDiagRecW(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT recNumber, SQLWCHAR* sqlState,
                      SQLINTEGER* nativeError, SQLWCHAR* messageText, SQLSMALLINT bufferLength,
                      SQLSMALLINT* textLength) {
    logPrint(LOG_DEBUG, "SQLGetDiagRecW - start, HandleType: %d, RecNum: %d, BufLen: %d", handleType,
                 recNumber, bufferLength);
    DiagRecord* record = nullptr;
    SQLRETURN found = readRecordHeader(handleType, handle, recNumber, sqlState, nativeError, record);
    if (found == SQL_NO_DATA) logPrint(LOG_DEBUG, "SQLGetDiagRecW : sql no data");
    if (found != SQL_SUCCESS) return found;
    logPrint(LOG_DEBUG, "The message is %s", record->message.c_str());
    SQLRETURN result = copyAnswer(nullptr, record->message, messageText, bufferLength, textLength,
                                  AnswerRules::DiagRecord, Counted::InCharacters);
    logPrint(LOG_DEBUG, "The SQLGetDiagRecW return code is %d", result);
    return result;
}

}  // namespace

PLEXOR_EXPORT SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                                              SQLCHAR* Sqlstate, SQLINTEGER* NativeError,
                                              SQLCHAR* MessageText, SQLSMALLINT BufferLength,
                                              SQLSMALLINT* TextLength) {
    return guardAny("SQLGetDiagRec", [&] {
        return getDiagRec(HandleType, Handle, RecNumber, Sqlstate, NativeError, MessageText, BufferLength,
                          TextLength);
    });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT HandleType, SQLHANDLE Handle,
                                               SQLSMALLINT RecNumber, SQLWCHAR* Sqlstate,
                                               SQLINTEGER* NativeError, SQLWCHAR* MessageText,
                                               SQLSMALLINT BufferLength, SQLSMALLINT* TextLength) {
    return guardAny("SQLGetDiagRecW", [&] {
        return getDiagRecW(HandleType, Handle, RecNumber, Sqlstate, NativeError, MessageText, BufferLength,
                           TextLength);
    });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT HandleType, SQLHANDLE Handle,
                                                SQLSMALLINT RecNumber, SQLSMALLINT DiagIdentifier,
                                                SQLPOINTER DiagInfo, SQLSMALLINT BufferLength,
                                                SQLSMALLINT* StringLength) {
    return guardAny("SQLGetDiagField", [&] {
        return getDiagField(false, HandleType, Handle, RecNumber, DiagIdentifier, DiagInfo, BufferLength,
                            StringLength);
    });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT HandleType, SQLHANDLE Handle,
                                                 SQLSMALLINT RecNumber, SQLSMALLINT DiagIdentifier,
                                                 SQLPOINTER DiagInfo, SQLSMALLINT BufferLength,
                                                 SQLSMALLINT* StringLength) {
    return guardAny("SQLGetDiagFieldW", [&] {
        return getDiagField(true, HandleType, Handle, RecNumber, DiagIdentifier, DiagInfo, BufferLength,
                            StringLength);
    });
}
