#include "connection/mechanism.h"

#include <openssl/crypto.h>

#include <cstring>

#include "driver/log.h"

namespace plexor::connection {
using namespace driver;

namespace {

// The credentials one connect answers libsasl2 with, and the callback table
// that points at them. It lives as long as the SASL client that uses it.
struct SaslLogin {
    std::string user;
    std::vector<unsigned char> secret;  // a sasl_secret_t record: length, bytes, NUL
    sasl_callback_t callbacks[4];
    ~SaslLogin() {
        if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    }
};

// Kept on purpose: the log line names the routine of earlier releases
// ("getauthname_func"); support scripts search logs for it.
int getauthname_func(void* context, int id, const char** result, unsigned* length) {
    if (id != SASL_CB_USER && id != SASL_CB_AUTHNAME) return -1;
    const auto* login = static_cast<const SaslLogin*>(context);
    *result = login->user.c_str();
    if (length != nullptr) *length = unsigned(login->user.size());
    logPrint(LOG_DEBUG, "getauthname_func : username : %s", login->user.c_str());
    return SASL_OK;
}

int getpassword_func(sasl_conn_t*, void* context, int id, sasl_secret_t** secret) {
    if (id != SASL_CB_PASS) return -1;
    auto* login = static_cast<SaslLogin*>(context);
    *secret = reinterpret_cast<sasl_secret_t*>(login->secret.data());
    return SASL_OK;
}

std::shared_ptr<const sasl_callback_t> loginCallbacks(const char* user, const char* password) {
    auto login = std::make_shared<SaslLogin>();
    login->user = user != nullptr ? user : "";
    const size_t passwordLength = password != nullptr ? std::strlen(password) : 0;
    login->secret.assign(sizeof(sasl_secret_t) + passwordLength, 0);
    auto* record = reinterpret_cast<sasl_secret_t*>(login->secret.data());
    record->len = passwordLength;
    if (passwordLength > 0) std::memcpy(record->data, password, passwordLength);
    login->callbacks[0] = {SASL_CB_USER, sasl::saslCallback(&getauthname_func), login.get()};
    login->callbacks[1] = {SASL_CB_AUTHNAME, sasl::saslCallback(&getauthname_func), login.get()};
    login->callbacks[2] = {SASL_CB_PASS, sasl::saslCallback(&getpassword_func), login.get()};
    login->callbacks[3] = {SASL_CB_LIST_END, nullptr, nullptr};
    return std::shared_ptr<const sasl_callback_t>(login, login->callbacks);
}

// SASL PLAIN through libsasl2: the user name and password in the first
// message. With a user name only, the password goes empty.
class PlainMechanism : public Mechanism {
  public:
    PlainMechanism(const ConnectionSettings& settings, SignOn signOn) : settings_(settings), signOn_(signOn) {}

    const char* name() const override { return "PLAIN"; }
    bool usesSasl() const override { return true; }
    std::shared_ptr<sasl::TSasl> saslClient(const std::string& serverHost) const override {
        // Without properties the SASL client has nothing to refuse at construction.
        return std::make_shared<sasl::TSaslClient>(
            "PLAIN", "", "", serverHost, std::map<std::string, std::string>(),
            loginCallbacks(settings_.uid, signOn_ == SignOn::UserAndPassword ? settings_.pwd : nullptr));
    }
    std::vector<ConnectionKey> requiredKeys() const override { return requiredKeysOf(signOn_); }

  private:
    const ConnectionSettings& settings_;
    SignOn signOn_;
};

// No SASL: servers run without it (HiveServer2's NOSASL) take plain Thrift on
// the socket, and the user name of the session request.
class NoSaslMechanism : public Mechanism {
  public:
    const char* name() const override { return "NONE"; }
    bool usesSasl() const override { return false; }
    std::shared_ptr<sasl::TSasl> saslClient(const std::string&) const override { return nullptr; }
    std::vector<ConnectionKey> requiredKeys() const override { return requiredKeysOf(SignOn::NoSasl); }
};

}  // namespace

std::unique_ptr<Mechanism> mechanismFor(const ConnectionSettings& settings) {
    switch (signOnOf(settings.authMech)) {
        case SignOn::NoSasl: return std::make_unique<NoSaslMechanism>();
        case SignOn::UserOnly: return std::make_unique<PlainMechanism>(settings, SignOn::UserOnly);
        case SignOn::UserAndPassword:
        case SignOn::Unknown: break;  // an unknown value never reaches the settings
    }
    return std::make_unique<PlainMechanism>(settings, SignOn::UserAndPassword);
}

}  // namespace plexor::connection
