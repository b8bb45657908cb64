#pragma once
// The one place that knows how a connection is put together: the transport
// (SASL frames or plain Thrift over TCP, TLS or not) with the sign-on
// mechanism under it, and the session opened over them.
#include <memory>
#include <string>

#include "connection/transport.h"
#include "driver/handles.h"

namespace plexor::connection {

// The transport the settings ask for, not yet open. Throws
// TTransportException when TLS cannot be set up.
std::unique_ptr<Transport> makeTransport(const driver::ConnectionSettings& settings);

// Opens the transport and the session within deadline, and gives conn the
// session; false with the reason in error. organisationId may be null.
bool buildConnection(driver::Connection& conn, const ConnectDeadline& deadline, std::string& error,
                     const char* organisationId);

}  // namespace plexor::connection
