#pragma once
// The one way an exported function starts: the handle check, the emptying of
// the handle's diagnostics, and the guard that keeps exceptions inside the
// library. Exports are one line around this and an internal body.
#include <sql.h>

#include <exception>

#include "driver/handles.h"
#include "driver/log.h"

namespace plexor::api {

// What a call does with its handle's diagnostics: Clear empties them first;
// Keep adds to them. Shared is for SQLCancel, which another thread may call
// while a call of its own runs on the statement and posts to the list: the
// list is neither emptied nor read (its length included), so the body's code
// stands as it is, and an escaping exception is only logged.
enum class DiagReset { Clear, Keep, Shared };

// Logs and reports an exception that reached an export.
SQLRETURN reportEscape(const char* function, driver::DiagList* list, const std::exception* error);

template <typename Record, typename Body>
SQLRETURN guardCall(const char* function, SQLHANDLE handle, DiagReset reset, Body&& body) {
    if (!driver::checkHandle(handle, Record::kHandleType)) return SQL_INVALID_HANDLE;
    Record& record = *static_cast<Record*>(handle);
    driver::DiagList& diag = driver::diagnosticsOf(record);
    driver::DiagList* escapes = reset != DiagReset::Shared ? &diag : nullptr;
    try {
        if (reset == DiagReset::Shared) return body(record);
        if (reset == DiagReset::Clear) diag.records.clear();
        const size_t recordsBefore = diag.records.size();
        const SQLRETURN result = body(record);
        // Most calls post nothing: their code stands as it is.
        if (diag.records.size() == recordsBefore) return result;
        return driver::returnCodeAfterPosts(result, diag, recordsBefore);
    } catch (const std::exception& error) {
        return reportEscape(function, escapes, &error);
    } catch (...) {
        return reportEscape(function, escapes, nullptr);
    }
}

// For functions given the handle's type (SQLEndTran, the input handle of
// SQLAllocHandle): the guard of that type, with the handle's list for body.
template <typename Body>
SQLRETURN guardTyped(const char* function, SQLSMALLINT handleType, SQLHANDLE handle, DiagReset reset,
                         Body&& body) {
    auto onList = [&](auto& record) { return body(driver::diagnosticsOf(record)); };
    switch (handleType) {
        case SQL_HANDLE_ENV: return guardCall<driver::Environment>(function, handle, reset, onList);
        case SQL_HANDLE_DBC: return guardCall<driver::Connection>(function, handle, reset, onList);
        case SQL_HANDLE_STMT: return guardCall<driver::Statement>(function, handle, reset, onList);
        case SQL_HANDLE_DESC: return guardCall<driver::Descriptor>(function, handle, reset, onList);
        default: driver::checkHandle(handle, handleType); return SQL_INVALID_HANDLE;
    }
}

// For functions that take no handle, or whose handle is gone once the body
// ran (SQLAllocEnv, SQLFreeHandle), or that read the lists (SQLGetDiagRec).
template <typename Body>
SQLRETURN guardAny(const char* function, Body&& body) {
    try {
        return body();
    } catch (const std::exception& error) {
        return reportEscape(function, nullptr, &error);
    } catch (...) {
        return reportEscape(function, nullptr, nullptr);
    }
}

}  // namespace plexor::api
