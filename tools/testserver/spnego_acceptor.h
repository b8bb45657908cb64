#pragma once
// Kerberos over HTTP (--transport http --sasl-mechanism GSSAPI): checks the
// SPNEGO token of "Authorization: Negotiate <token>" against the keytab of
// --service-principal, as HiveServer2's HTTP mode does.
#include <optional>
#include <string>

#include "server_options.h"

namespace testserver {

// Points the GSS-API's acceptor at --keytab; before any request is served.
void prepareSpnegoAcceptor(const ServerOptions& options);

// The client's principal without its realm ("alice"), or nullopt when the
// token (base64, as the header carries it) signs no one on; why not in refusal.
std::optional<std::string> acceptSpnego(const ServerOptions& options, const std::string& token, std::string& refusal);

}  // namespace testserver
