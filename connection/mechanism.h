#pragma once
// How a connection signs on: the SASL exchange run over the socket before the
// first request (or none at all), what it may do to every frame after it,
// and which settings it cannot go without.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/connection_keys.h"
#include "connection/sasl_transport.h"
#include "connection/sign_on.h"

namespace plexor::connection {

// A SASL security layer (integrity or confidentiality) agreed in the
// exchange: a message is wrapped into frames before it goes, and each frame
// that comes is unwrapped. A wrapped frame carries its own length (the 4
// bytes of a SASL frame), and one message may take several.
class SecurityLayer {
  public:
    virtual ~SecurityLayer() = default;
    // Replaces out with the message wrapped, as whole frames.
    virtual void wrap(const uint8_t* message, uint32_t length, std::vector<uint8_t>& out) = 0;
    // Appends what one whole frame (header: its 4-byte length) unwraps to, to plain.
    virtual void unwrap(const uint8_t* header, const std::vector<uint8_t>& frame, std::vector<uint8_t>& plain) = 0;
};

class Mechanism {
  public:
    virtual ~Mechanism() = default;
    // As the server's mechanism list and the log name it: "PLAIN", "GSSAPI", "NONE".
    virtual const char* name() const = 0;
    // Whether it runs a SASL exchange, after which every message travels in
    // frames; false: plain Thrift on the socket, as servers run without SASL.
    virtual bool usesSasl() const = 0;
    // The client side of the exchange with serverHost (usesSasl() only).
    virtual std::shared_ptr<sasl::TSasl> saslClient(const std::string& serverHost) const = 0;
    // The security layer the exchange agreed on; null for none (and before
    // the exchange has run).
    virtual SecurityLayer* securityLayer() { return nullptr; }
    // The keys a connect with this mechanism cannot go without (beside the
    // server and port every connect needs): its sign-on's (sign_on.h).
    virtual std::vector<ConnectionKey> requiredKeys() const = 0;
};

// The mechanism the settings ask for (AUTHMECH; PLAIN with user name and
// password when not given).
std::unique_ptr<Mechanism> mechanismFor(const ConnectionSettings& settings);

// The mechanisms that run a SASL exchange, made by the platform's SASL client:
// libsasl2's on Linux (cyrus_sasl.cpp); on Windows (windows/plain_sasl.cpp)
// the driver's own PLAIN, and no Kerberos. mechanismFor picks among them.
std::unique_ptr<Mechanism> plainMechanism(const ConnectionSettings& settings, SignOn signOn);
// Throws TTransportException saying why where the build has no Kerberos.
std::unique_ptr<Mechanism> kerberosMechanism(const ConnectionSettings& settings);
// Makes the SASL client library ready once per process: empty when it is,
// else why it cannot be.
std::string startSaslLibrary();

// The service principal a Kerberos sign-on asks for: KRBSERVICENAME at
// KRBHOSTFQDN (by default, or as _HOST, serverHost); principal as errors and
// the log name it, e.g. "hive/host@REALM" (the realm only when KRBREALM is given).
struct KerberosTarget {
    std::string service;
    std::string host;
    std::string principal;
};
KerberosTarget kerberosTargetOf(const ConnectionSettings& settings, const std::string& serverHost);

// What the user is told for a failure the Kerberos library reported in
// detail (what to do, then the library's own text), over binary and HTTP alike.
std::string kerberosAdvice(const std::string& detail, const std::string& principal);

}  // namespace plexor::connection
