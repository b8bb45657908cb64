#pragma once
// Kerberos over HTTP (SPNEGO, as HiveServer2's HTTP mode takes it): a request
// that signs on carries "Authorization: Negotiate <token>", a GSS-API token
// for the service principal made from the user's own credentials (the ticket
// cache, or the client keytab KRB5_CLIENT_KTNAME). Each token is new: the
// server's replay cache refuses one seen before.
#include <string>

#include "connection/mechanism.h"

namespace plexor::connection {

// The header line with a new token for target; throws sasl::LoginRefused
// saying what to do (kerberosAdvice) when none can be made. The caller wipes it.
std::string negotiateAuthorization(const KerberosTarget& target);

}  // namespace plexor::connection
