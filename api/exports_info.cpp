// Driver information.
#include "api/entry.h"
#include "api/export.h"
#include "catalog/driver_info.h"

using namespace plexor::api;
using namespace plexor::driver;
using namespace plexor::catalog;

PLEXOR_EXPORT SQLRETURN SQL_API SQLGetInfo(SQLHDBC hdbc, SQLUSMALLINT infoType, SQLPOINTER value,
                                           SQLSMALLINT bufferLength, SQLSMALLINT* lengthPtr) {
    return guardCall<Connection>("SQLGetInfo", hdbc, DiagReset::Clear, [&](Connection& conn) {
        return getDriverInfo(conn, infoType, value, bufferLength, lengthPtr, false);
    });
}

PLEXOR_EXPORT SQLRETURN SQL_API SQLGetInfoW(SQLHDBC hdbc, SQLUSMALLINT infoType, SQLPOINTER value,
                                            SQLSMALLINT bufferLength, SQLSMALLINT* lengthPtr) {
    return guardCall<Connection>("SQLGetInfoW", hdbc, DiagReset::Clear, [&](Connection& conn) {
        return getDriverInfo(conn, infoType, value, bufferLength, lengthPtr, true);
    });
}
