#pragma once
// The ways a connection can sign on (AUTHMECH) and the keys each cannot go
// without: the table the key checks and the mechanisms (mechanism.h) share.
#include <cstdint>
#include <vector>

#include "connection/connection_keys.h"

namespace plexor::connection {

enum class SignOn : uint8_t {
    UserAndPassword,  // SASL PLAIN (the default)
    UserOnly,         // SASL PLAIN with an empty password
    NoSasl,           // no SASL: servers run without it
    Kerberos,         // SASL GSSAPI with the user's Kerberos credentials
    Token,            // a bearer token (TOKEN), over HTTP only
    Unknown,          // no value AUTHMECH takes
};

// The sign-on an AUTHMECH value names, without regard to case: a name or
// one of the numbers users of HiveServer2 drivers type. Null or empty: the default.
SignOn signOnOf(const char* text);

// The SASL security layer (QOP) a Kerberos sign-on asks for.
enum class Qop : uint8_t {
    Auth,      // none: only the sign-on is protected (the default)
    AuthInt,   // integrity: every frame signed
    AuthConf,  // integrity and confidentiality: every frame encrypted
    Unknown,   // no value QOP takes
};

// The QOP a text names, without regard to case. Null or empty: the default.
Qop qopOf(const char* text);

// The keys a sign-on cannot go without (beside the server and port every
// connect needs).
std::vector<ConnectionKey> requiredKeysOf(SignOn signOn);

// The keys the settings' sign-on cannot go without.
inline std::vector<ConnectionKey> requiredKeysFor(const ConnectionSettings& settings) {
    return requiredKeysOf(signOnOf(settings.authMech));
}

}  // namespace plexor::connection
