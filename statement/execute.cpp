#include "statement/execute.h"

#include <mutex>

#include "driver/log.h"

namespace {

bool succeeded(const hive::TStatus& status) {
    return status.statusCode == hive::TStatusCode::SUCCESS_STATUS ||
           status.statusCode == hive::TStatusCode::SUCCESS_WITH_INFO_STATUS;
}

}  // namespace

void ODBCCloseOperation(ODBCResultSet& rs) {
    if (!rs.operationOpen) return;
    rs.operationOpen = false;
    ODBCConn* conn = rs.conn;
    if (conn == nullptr || !conn->client) return;
    try {
        std::lock_guard<std::recursive_mutex> lock(conn->requestLock);
        hive::TCloseOperationReq request;
        request.__set_operationHandle(rs.operation);
        hive::TCloseOperationResp response;
        conn->client->CloseOperation(response, request);
        if (!succeeded(response.status)) {
            ODBCLogPrint(LOG_WARN, "TCLIService.CloseOperation() error : %s",
                         response.status.errorMessage.c_str());
        }
    } catch (const std::exception& error) {
        // The result is gone either way; the server drops the operation with the session.
        ODBCLogPrint(LOG_WARN, "TCLIService.CloseOperation() failed : %s", error.what());
    }
}
