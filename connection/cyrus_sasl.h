#pragma once
// The SASL client of libsasl2 (Cyrus SASL), which the Linux build signs on
// with: PLAIN and, through its GSSAPI plug-in, Kerberos.
#include <sasl/sasl.h>

#include <memory>
#include <optional>
#include <string>

#include "connection/sasl_transport.h"

namespace plexor::connection::sasl {

// libsasl2 keeps every callback as a function without parameters.
template <typename Function>
decltype(sasl_callback_t::proc) saslCallback(Function* function) {
    return reinterpret_cast<decltype(sasl_callback_t::proc)>(reinterpret_cast<void (*)()>(function));
}

// Makes libsasl2 ready for clients once per process, finding its mechanism
// plug-ins where the system keeps them; SASL_OK or libsasl2's error code.
int initSaslClientLibrary();

class TSaslClient : public TSasl {
  public:
    TSaslClient(const std::string& mechanismList, const std::string& authorizationId,
                const std::string& service, const std::string& serverName,
                std::optional<sasl_security_properties_t> security,
                std::shared_ptr<const sasl_callback_t> callbacks);
    ~TSaslClient() override;
    void setupSaslContext() override;
    void resetContext() override;
    const uint8_t* evaluateChallengeOrResponse(const uint8_t* challenge, uint32_t length,
                                               uint32_t* responseLength) override;
    std::string mechanismName() const override { return chosenMechanism; }
    bool hasInitialResponse() const override { return true; }
    // The libsasl2 connection of a finished exchange, for its security layer.
    sasl_conn_t* connection() const { return conn; }

  private:
    void disposeConnection();
    std::string errorDetail(int result) const;
    std::string service;
    std::string serverName;
    // Kept alive with the object: libsasl2 calls back through it for the life of conn.
    std::shared_ptr<const sasl_callback_t> callbacks;
    sasl_conn_t* conn = nullptr;
    // The security layers the exchange may agree on; none given: libsasl2's defaults.
    std::optional<sasl_security_properties_t> security;
    bool clientStarted = false;
    std::string chosenMechanism;
    std::string mechanismList;
};

}  // namespace plexor::connection::sasl
