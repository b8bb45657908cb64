#pragma once
// The server side of the Thrift SASL negotiation. PLAIN: the client sends
// START "PLAIN", then OK (or COMPLETE) carrying "authzid NUL authcid NUL
// password"; the server answers COMPLETE, or BAD "Error validating the login"
// for wrong credentials. GSSAPI: START "GSSAPI" and the client's first token,
// then tokens each way through Cyrus SASL's server (its gssapi plug-in) until
// it is done, which may leave a security layer that wraps every frame after.
// Every message is a status byte, a 4-byte big-endian length and the payload.
#include <sasl/sasl.h>
#include <thrift/transport/TTransport.h>

#include <string>
#include <string_view>

#include "server_options.h"

namespace testserver {

enum class SaslStatus : uint8_t { Start = 1, Ok = 2, Bad = 3, Error = 4, Complete = 5 };

// What a login left: who signed on, and the security layer (auth-int,
// auth-conf) the frames after it go through.
class SaslLogin {
  public:
    SaslLogin() = default;
    SaslLogin(const SaslLogin&) = delete;
    SaslLogin& operator=(const SaslLogin&) = delete;
    ~SaslLogin();

    // The Kerberos principal a GSSAPI login authenticated; empty for PLAIN.
    const std::string& principal() const { return principal_; }
    // Whether frames are wrapped.
    bool wraps() const { return wraps_; }
    // Appends message wrapped, as whole frames (each at most kWrapChunk bytes
    // of the message), to out.
    void wrap(std::string_view message, std::string& out);
    // Appends what one whole frame (its 4-byte length included) unwraps to, to out.
    void unwrap(const uint8_t* frame, uint32_t length, std::string& out);

  private:
    friend bool negotiateSasl(apache::thrift::transport::TTransport&, const ServerOptions&, SaslLogin&);
    sasl_conn_t* conn_ = nullptr;
    std::string principal_;
    bool wraps_ = false;
};

// Replies are wrapped in pieces of this many bytes, so a reply of any size
// reaches the client in several frames, as from a server whose client asked
// for small buffers.
constexpr uint32_t kWrapChunk = 64 * 1024;

// Makes Cyrus SASL's server side ready (GSSAPI only; once, before any
// connection): the keytab, the plug-ins. Throws std::runtime_error when it cannot.
void prepareSaslServer(const ServerOptions& options);

// Runs the negotiation options.saslMechanism asks for. False after the client
// was answered BAD or ERROR; the caller then closes the connection.
bool negotiateSasl(apache::thrift::transport::TTransport& transport, const ServerOptions& options,
                   SaslLogin& login);

}  // namespace testserver
