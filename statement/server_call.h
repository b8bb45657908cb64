#pragma once
// One request to the server for a statement: the step every server call of
// the statement layer shares.
#include <sql.h>
#include <thrift/Thrift.h>

#include <exception>
#include <mutex>
#include <string>

#include "TCLIService.h"
#include "connection/session.h"
#include "driver/handles.h"

namespace plexor::statement {

// True for SUCCESS and SUCCESS_WITH_INFO.
bool statusOk(const hive::TStatus& status);

// Logs and posts a request that threw; the message is prefix followed by the
// exception's text. A reply that could not be read or decoded leaves the
// connection out of step with the server: the transport is dropped and the
// failure is 08S01 (HYT01 when the server did not answer in time, HY008 when
// SQLCancel dropped it). Anything else (the server's own exception) is HY000.
void postCallFailure(driver::Statement& stmt, const char* prefix, const std::exception& error);

// Posts why a statement's connection can take no request: inherited across
// fork() or lost (08S01), or never opened (08003). SQL_ERROR.
SQLRETURN postNoConnection(driver::Statement& stmt);

// True when the server's failure of request name is a statement it refused
// to compile.
bool refusedToCompile(const char* name, const std::string& message);

// Logs ("TCLIService.<name>() error : ...") and posts a reply whose status is
// a failure, with the server's code and message: under the server's SQLSTATE
// when it sent one of an error, else 42000 for a statement it refused to
// compile and HY000 otherwise. SQL_ERROR.
SQLRETURN postServerFailure(driver::Statement& stmt, const char* name, const hive::TStatus& status);

// Sends one request on the statement's connection: call(client) runs under the
// connection's request lock (lockRequests), so a request from another thread
// (SQLCancel) never interleaves with it, and fills reply. A request that throws is posted
// with thrownPrefix, a reply whose status is a failure under name. SQL_SUCCESS
// when the server answered with success, else SQL_ERROR.
template <typename Reply, typename Call>
SQLRETURN callServer(driver::Statement& stmt, const char* name, const char* thrownPrefix, const Reply& reply,
                     Call&& call) {
    try {
        auto lock = connection::lockRequests(*stmt.conn);
        if (!driver::hasLiveSession(*stmt.conn)) return postNoConnection(stmt);
        call(stmt.conn->session->client());
    } catch (const apache::thrift::TException& error) {
        postCallFailure(stmt, thrownPrefix, error);
        return SQL_ERROR;
    }
    if (!statusOk(reply.status)) return postServerFailure(stmt, name, reply.status);
    return SQL_SUCCESS;
}

}  // namespace plexor::statement
