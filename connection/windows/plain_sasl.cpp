// Sign-on in the Windows build, which has no Cyrus SASL and no MIT Kerberos:
// SASL PLAIN is the driver's own (one message: authorisation id, user name
// and password, each after a NUL byte; the server answers COMPLETE or BAD),
// and a Kerberos sign-on is refused before anything is sent.
#include <cstring>
#include <string>

#include <thrift/transport/TTransportException.h>

#include "connection/mechanism.h"
#include "connection/spnego.h"
#include "driver/log.h"
#include "platform/protect.h"

namespace plexor::connection {
using apache::thrift::transport::TTransportException;

namespace {

constexpr const char* kNoKerberos =
    "Kerberos (AUTHMECH=GSSAPI) is not available in the Windows build of the driver: "
    "sign on with a user name and password (PLAIN), a token over HTTP, or NONE";

std::string textOf(const char* text) { return text != nullptr ? text : ""; }

// The client side of PLAIN: the whole exchange is the initial response.
class PlainSaslClient : public sasl::TSasl {
  public:
    PlainSaslClient(std::string user, std::string password) : user_(std::move(user)), password_(std::move(password)) {}
    ~PlainSaslClient() override {
        platform::wipeSecret(password_);
        platform::wipeSecret(response_);
    }

    void setupSaslContext() override { resetContext(); }
    void resetContext() override {
        isComplete = false;
        platform::wipeSecret(response_);
    }
    const uint8_t* evaluateChallengeOrResponse(const uint8_t*, uint32_t, uint32_t* responseLength) override {
        // No authorisation id: the server takes the user name for it.
        response_.assign(1, '\0');
        response_ += user_;
        response_ += '\0';
        response_ += password_;
        isComplete = true;
        *responseLength = uint32_t(response_.size());
        return reinterpret_cast<const uint8_t*>(response_.data());
    }
    std::string mechanismName() const override { return "PLAIN"; }
    bool hasInitialResponse() const override { return true; }

  private:
    std::string user_;
    std::string password_;
    std::string response_;
};

class PlainMechanism : public Mechanism {
  public:
    PlainMechanism(const ConnectionSettings& settings, SignOn signOn) : settings_(settings), signOn_(signOn) {}

    const char* name() const override { return "PLAIN"; }
    bool usesSasl() const override { return true; }
    std::shared_ptr<sasl::TSasl> saslClient(const std::string&) const override {
        driver::logPrint(driver::LOG_DEBUG, "PLAIN : username : %s", textOf(settings_.uid).c_str());
        return std::make_shared<PlainSaslClient>(
            textOf(settings_.uid), signOn_ == SignOn::UserAndPassword ? textOf(settings_.pwd) : std::string());
    }
    std::vector<ConnectionKey> requiredKeys() const override { return requiredKeysOf(signOn_); }

  private:
    const ConnectionSettings& settings_;
    SignOn signOn_;
};

}  // namespace

std::string startSaslLibrary() { return {}; }

std::unique_ptr<Mechanism> plainMechanism(const ConnectionSettings& settings, SignOn signOn) {
    return std::make_unique<PlainMechanism>(settings, signOn);
}

std::unique_ptr<Mechanism> kerberosMechanism(const ConnectionSettings&) { throw TTransportException(kNoKerberos); }

std::string negotiateAuthorization(const KerberosTarget&) { throw TTransportException(kNoKerberos); }

}  // namespace plexor::connection
