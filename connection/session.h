#pragma once
// The server session of a connection.
#include "driver/handles.h"

// Closes the server session (errors are logged, never raised), then closes the
// transport and drops the client and the transport: afterwards client and
// transport are null whatever happened.
void closeSession(ODBCConn& conn);
