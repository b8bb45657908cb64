#include "sasl_negotiation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "big_endian.h"

namespace testserver {

namespace {

using apache::thrift::transport::TTransport;

const uint32_t kMaxNegotiationPayload = 65536;

void sendSaslMessage(TTransport& transport, SaslStatus status, const std::string& payload) {
    // One write, so that a client reading the status sees the message with it.
    std::string message(5, '\0');
    message[0] = static_cast<char>(status);
    putBigEndian32(static_cast<uint32_t>(payload.size()), reinterpret_cast<uint8_t*>(&message[1]));
    message += payload;
    transport.write(reinterpret_cast<const uint8_t*>(message.data()), static_cast<uint32_t>(message.size()));
    transport.flush();
}

struct SaslMessage {
    uint8_t status = 0;
    std::string payload;
};

// False when the header is not a negotiation message this server takes.
bool receiveSaslMessage(TTransport& transport, SaslMessage& message) {
    uint8_t header[5];
    transport.readAll(header, sizeof header);
    message.status = header[0];
    uint32_t length = readBigEndian32(header + 1);
    if (message.status < 1 || message.status > 5) {
        sendSaslMessage(transport, SaslStatus::Error, "Invalid status " + std::to_string(message.status));
        return false;
    }
    if (length > kMaxNegotiationPayload) {
        sendSaslMessage(transport, SaslStatus::Error,
                        "Invalid payload header length: " + std::to_string(length));
        return false;
    }
    message.payload.resize(length);
    if (length > 0) transport.readAll(reinterpret_cast<uint8_t*>(&message.payload[0]), length);
    return true;
}

// "authzid NUL authcid NUL password" with an authorisation id that is empty
// or the user itself: no user may act as another.
bool validLogin(const std::string& response, const ServerOptions& options) {
    size_t first = response.find('\0');
    size_t second = first == std::string::npos ? first : response.find('\0', first + 1);
    if (second == std::string::npos || response.find('\0', second + 1) != std::string::npos) return false;
    std::string authzid = response.substr(0, first);
    std::string user = response.substr(first + 1, second - first - 1);
    std::string password = response.substr(second + 1);
    if (user.empty() || (!authzid.empty() && authzid != user)) return false;
    return loginAccepted(options.user, options.password, user, password);
}

// The PLAIN login, from the client's first message.
bool loginPlain(TTransport& transport, const ServerOptions& options, const SaslMessage& message) {
    if (options.faultSaslError) {
        sendSaslMessage(transport, SaslStatus::Error, "SASL negotiation failed (--fault-sasl-error)");
        return false;
    }
    if (!validLogin(message.payload, options)) {
        sendSaslMessage(transport, SaslStatus::Bad, "Error validating the login");
        return false;
    }
    sendSaslMessage(transport, SaslStatus::Complete, "");
    return true;
}

std::string saslText(sasl_conn_t* conn, int result) {
    const char* detail = conn != nullptr ? sasl_errdetail(conn) : sasl_errstring(result, nullptr, nullptr);
    return detail != nullptr ? detail : "SASL failure";
}

// "service/host@REALM" split as Cyrus SASL's server takes it: the service and the host.
void splitPrincipal(const std::string& principal, std::string& service, std::string& host) {
    const size_t slash = principal.find('/');
    const size_t at = principal.find('@');
    service = principal.substr(0, slash);
    host = slash == std::string::npos ? "" : principal.substr(slash + 1, at == std::string::npos ? at : at - slash - 1);
}

sasl_security_properties_t securityProperties(Qop qop) {
    sasl_security_properties_t properties{};
    // Integrity is a strength of 1; confidentiality one of the cipher's key, 56 and more.
    properties.min_ssf = qop == Qop::AuthConf ? 2 : qop == Qop::AuthInt ? 1 : 0;
    properties.max_ssf = qop == Qop::AuthConf ? 256 : qop == Qop::AuthInt ? 1 : 0;
    properties.maxbufsize = kWrapChunk + 1024;
    properties.security_flags = SASL_SEC_NOANONYMOUS | SASL_SEC_NOPLAINTEXT;
    return properties;
}

// Tells the client why, as BAD (it was refused), and ends the login.
bool refuse(TTransport& transport, sasl_conn_t* conn, int result) {
    std::string text = saslText(conn, result);
    std::fprintf(stderr, "vendrel-testserver: GSSAPI login refused: %s\n", text.c_str());
    sendSaslMessage(transport, SaslStatus::Bad, text);
    return false;
}

// The GSSAPI login through Cyrus SASL, from the client's first token.
bool loginGssapi(TTransport& transport, const ServerOptions& options, const SaslMessage& first,
                 sasl_conn_t*& conn, std::string& principal, bool& wraps) {
    std::string service, host;
    splitPrincipal(options.servicePrincipal, service, host);
    int result = sasl_server_new(service.c_str(), host.c_str(), nullptr, nullptr, nullptr, nullptr, 0, &conn);
    if (result != SASL_OK) return refuse(transport, conn, result);
    const sasl_security_properties_t properties = securityProperties(options.qop);
    sasl_setprop(conn, SASL_SEC_PROPS, &properties);
    const char* out = nullptr;
    unsigned outLength = 0;
    result = sasl_server_start(conn, "GSSAPI", first.payload.data(), unsigned(first.payload.size()), &out,
                               &outLength);
    SaslMessage message;
    while (result == SASL_CONTINUE) {
        sendSaslMessage(transport, SaslStatus::Ok, std::string(out != nullptr ? out : "", outLength));
        if (!receiveSaslMessage(transport, message)) return false;
        result = sasl_server_step(conn, message.payload.data(), unsigned(message.payload.size()), &out,
                                  &outLength);
    }
    if (result != SASL_OK) return refuse(transport, conn, result);
    const void* user = nullptr;
    if (sasl_getprop(conn, SASL_USERNAME, &user) == SASL_OK && user != nullptr)
        principal = static_cast<const char*>(user);
    const void* ssf = nullptr;
    wraps = sasl_getprop(conn, SASL_SSF, &ssf) == SASL_OK && *static_cast<const sasl_ssf_t*>(ssf) > 0;
    sendSaslMessage(transport, SaslStatus::Complete, std::string(out != nullptr ? out : "", outLength));
    return true;
}

}  // namespace

SaslLogin::~SaslLogin() {
    if (conn_ != nullptr) sasl_dispose(&conn_);
}

void SaslLogin::wrap(std::string_view message, std::string& out) {
    for (size_t at = 0; at < message.size(); at += kWrapChunk) {
        const char* wrapped = nullptr;
        unsigned length = 0;
        const unsigned piece = unsigned(std::min<size_t>(kWrapChunk, message.size() - at));
        if (sasl_encode(conn_, message.data() + at, piece, &wrapped, &length) != SASL_OK)
            throw std::runtime_error("sasl_encode: " + saslText(conn_, SASL_FAIL));
        out.append(wrapped, length);  // a whole frame: its length, then the token
    }
}

void SaslLogin::unwrap(const uint8_t* frame, uint32_t length, std::string& out) {
    const char* plain = nullptr;
    unsigned plainLength = 0;
    if (sasl_decode(conn_, reinterpret_cast<const char*>(frame), length, &plain, &plainLength) != SASL_OK)
        throw std::runtime_error("sasl_decode: " + saslText(conn_, SASL_FAIL));
    out.append(plain, plainLength);
}

void prepareSaslServer(const ServerOptions& options) {
    if (options.saslMechanism != SaslMechanism::Gssapi) return;
    // Before any thread reads the environment.
    if (!options.keytab.empty()) setenv("KRB5_KTNAME", options.keytab.c_str(), 1);
    int result = sasl_server_init(nullptr, "vendrel-testserver");
    if (result != SASL_OK)
        throw std::runtime_error(std::string("sasl_server_init: ") + sasl_errstring(result, nullptr, nullptr));
}

bool negotiateSasl(TTransport& transport, const ServerOptions& options, SaslLogin& login) {
    const bool gssapi = options.saslMechanism == SaslMechanism::Gssapi;
    SaslMessage message;
    if (!receiveSaslMessage(transport, message)) return false;
    if (message.status != static_cast<uint8_t>(SaslStatus::Start)) {
        sendSaslMessage(transport, SaslStatus::Error,
                        "Expecting START status, received " + std::to_string(message.status));
        return false;
    }
    if (message.payload != (gssapi ? "GSSAPI" : "PLAIN")) {
        sendSaslMessage(transport, SaslStatus::Bad, "Unsupported mechanism type " + message.payload);
        return false;
    }
    if (!receiveSaslMessage(transport, message)) return false;
    if (message.status != static_cast<uint8_t>(SaslStatus::Ok) &&
        message.status != static_cast<uint8_t>(SaslStatus::Complete)) {
        sendSaslMessage(transport, SaslStatus::Error,
                        "Expecting OK or COMPLETE status, received " + std::to_string(message.status));
        return false;
    }
    if (!gssapi) return loginPlain(transport, options, message);
    if (options.faultSaslError) {
        sendSaslMessage(transport, SaslStatus::Error, "SASL negotiation failed (--fault-sasl-error)");
        return false;
    }
    return loginGssapi(transport, options, message, login.conn_, login.principal_, login.wraps_);
}

}  // namespace testserver
