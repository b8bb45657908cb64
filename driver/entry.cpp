#include "driver/entry.h"

bool ODBCCheckHandle(const void* handle, short expectedType) {
    if (handle == nullptr) {
        ODBCLogAlert("Null handle!!!");
        return false;
    }
    if (*static_cast<const int16_t*>(handle) != expectedType) {
        ODBCLogAlert("Handle type does not match!!!");
        return false;
    }
    return true;
}

SQLRETURN ODBCReportEscape(const char* function, ODBCDiag* list, const std::exception* error) {
    const char* what = error != nullptr ? error->what() : "unknown exception";
    ODBCLogPrint(LOG_ERROR, "%s: %s", function, what);
    if (list != nullptr) ODBCPostDiag(*list, function, "HY000", -1, "%s", what);
    return SQL_ERROR;
}
