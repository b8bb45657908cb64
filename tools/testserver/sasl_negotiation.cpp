#include "sasl_negotiation.h"

namespace testserver {

namespace {

using apache::thrift::transport::TTransport;

const uint32_t kMaxNegotiationPayload = 65536;

struct SaslMessage {
    uint8_t status = 0;
    std::string payload;
};

// False when the header is not a negotiation message this server takes.
bool receiveSaslMessage(TTransport& transport, SaslMessage& message) {
    uint8_t header[5];
    transport.readAll(header, sizeof header);
    message.status = header[0];
    uint32_t length = (uint32_t{header[1]} << 24) | (uint32_t{header[2]} << 16) | (uint32_t{header[3]} << 8) | header[4];
    if (message.status < 1 || message.status > 5) {
        sendSaslMessage(transport, SaslStatus::Error, "Invalid status " + std::to_string(message.status));
        return false;
    }
    if (length > kMaxNegotiationPayload) {
        sendSaslMessage(transport, SaslStatus::Error, "Invalid payload header length: " + std::to_string(length));
        return false;
    }
    message.payload.resize(length);
    if (length > 0) transport.readAll(reinterpret_cast<uint8_t*>(&message.payload[0]), length);
    return true;
}

// "authzid NUL authcid NUL password" with an authorisation id that is empty
// or the user itself: no user may act as another.
bool validLogin(const std::string& response, const ServerOptions& options, std::string& user) {
    size_t first = response.find('\0');
    size_t second = first == std::string::npos ? first : response.find('\0', first + 1);
    if (second == std::string::npos || response.find('\0', second + 1) != std::string::npos) return false;
    std::string authzid = response.substr(0, first);
    user = response.substr(first + 1, second - first - 1);
    std::string password = response.substr(second + 1);
    if (user.empty() || (!authzid.empty() && authzid != user)) return false;
    return options.user.empty() || (user == options.user && password == options.password);
}

}  // namespace

void sendSaslMessage(TTransport& transport, SaslStatus status, const std::string& payload) {
    // One write, so that a client reading the status sees the message with it.
    std::string message(5, '\0');
    message[0] = static_cast<char>(status);
    uint32_t length = static_cast<uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) message[1 + i] = static_cast<char>(length >> (24 - 8 * i));
    message += payload;
    transport.write(reinterpret_cast<const uint8_t*>(message.data()), static_cast<uint32_t>(message.size()));
    transport.flush();
}

std::optional<std::string> negotiateSaslPlain(TTransport& transport, const ServerOptions& options) {
    SaslMessage message;
    if (!receiveSaslMessage(transport, message)) return std::nullopt;
    if (message.status != static_cast<uint8_t>(SaslStatus::Start)) {
        sendSaslMessage(transport, SaslStatus::Error,
                        "Expecting START status, received " + std::to_string(message.status));
        return std::nullopt;
    }
    if (message.payload != "PLAIN") {
        sendSaslMessage(transport, SaslStatus::Bad, "Unsupported mechanism type " + message.payload);
        return std::nullopt;
    }
    if (!receiveSaslMessage(transport, message)) return std::nullopt;
    if (message.status != static_cast<uint8_t>(SaslStatus::Ok) &&
        message.status != static_cast<uint8_t>(SaslStatus::Complete)) {
        sendSaslMessage(transport, SaslStatus::Error,
                        "Expecting OK or COMPLETE status, received " + std::to_string(message.status));
        return std::nullopt;
    }
    if (options.faultSaslError) {
        sendSaslMessage(transport, SaslStatus::Error, "SASL negotiation failed (--fault-sasl-error)");
        return std::nullopt;
    }
    std::string user;
    if (!validLogin(message.payload, options, user)) {
        sendSaslMessage(transport, SaslStatus::Bad, "Error validating the login");
        return std::nullopt;
    }
    sendSaslMessage(transport, SaslStatus::Complete, "");
    return user;
}

}  // namespace testserver
