// Sign-on through Cyrus SASL (libsasl2) and its plug-ins: PLAIN, and GSSAPI
// with MIT Kerberos. The Linux build's; the Windows build has its own PLAIN
// (windows/plain_sasl.cpp) and no Kerberos.
#include "connection/cyrus_sasl.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "connection/mechanism.h"
#include "driver/log.h"
#include "platform/platform.h"

// Kept on purpose: the log lines name the classes that wrote them in earlier
// releases ("TSaslClient::..."), and support scripts search logs for them.

namespace plexor::connection {
using namespace driver;

namespace sasl {

namespace {

// The mechanism plug-ins live in "sasl2" beside the libsasl2 this process
// loaded, so that library and plug-ins always come from the same install;
// SASL_PATH, as libsasl2 itself reads it, names another folder (never in a
// set-user-id process).
int getPluginPath(void*, const char** path) {
    if (const char* chosen = secure_getenv("SASL_PATH"); chosen != nullptr && *chosen != '\0') {
        *path = chosen;
        return SASL_OK;
    }
    static const std::string folder = [] {
        const std::string library = platform::folderOfLibraryHolding(reinterpret_cast<const void*>(&sasl_client_init));
        return library.empty() ? library : library + "/sasl2";
    }();
    if (folder.empty()) return SASL_FAIL;
    *path = folder.c_str();
    return SASL_OK;
}

}  // namespace

int initSaslClientLibrary() {
    // libsasl2's global initialisation is not safe to run on two threads at once.
    static std::once_flag once;
    static int result = SASL_OK;
    static const sasl_callback_t globalCallbacks[] = {
        {SASL_CB_GETPATH, saslCallback(&getPluginPath), nullptr},
        {SASL_CB_LIST_END, nullptr, nullptr},
    };
    std::call_once(once, [] { result = sasl_client_init(globalCallbacks); });
    return result;
}

TSaslClient::TSaslClient(const std::string& mechanismList, const std::string& authorizationId,
                         const std::string& service, const std::string& serverName,
                         std::optional<sasl_security_properties_t> security,
                         std::shared_ptr<const sasl_callback_t> callbacks)
    : service(service),
      serverName(serverName),
      callbacks(std::move(callbacks)),
      security(security),
      mechanismList(mechanismList) {}

void TSaslClient::setupSaslContext() {
    logPrint(LOG_DEBUG, "TSaslClient::setupSaslContext() : service : %s, server : %s", service.c_str(),
                 serverName.c_str());
    disposeConnection();
    int result =
        sasl_client_new(service.c_str(), serverName.c_str(), nullptr, nullptr, callbacks.get(), 0, &conn);
    logPrint(LOG_DEBUG, "TSaslClient::setupSaslContext() : result : %d", result);
    if (result == SASL_OK && security) result = sasl_setprop(conn, SASL_SEC_PROPS, &*security);
    if (result != SASL_OK) {
        std::string text = errorDetail(result);
        disposeConnection();
        throw SaslException(text);
    }
}

void TSaslClient::resetContext() {
    clientStarted = false;
    isComplete = false;
    disposeConnection();
}

std::string TSaslClient::errorDetail(int result) const {
    const char* text = conn != nullptr ? sasl_errdetail(conn) : sasl_errstring(result, nullptr, nullptr);
    return text != nullptr ? text : "SASL failure";
}

const uint8_t* TSaslClient::evaluateChallengeOrResponse(const uint8_t* challenge, uint32_t length,
                                                        uint32_t* responseLength) {
    logPrint(LOG_DEBUG, "TSaslClient::evaluateChallengeOrResponse : clientStarted : %d", clientStarted);
    *responseLength = 0;
    if (conn == nullptr) throw SaslClientImplException("Invalid state: the SASL context is not set up");
    const char* response = nullptr;
    unsigned outLength = 0;
    int result;
    if (!clientStarted) {
        const char* mechanism = nullptr;
        result = sasl_client_start(conn, mechanismList.c_str(), nullptr, &response, &outLength, &mechanism);
        clientStarted = true;
        logPrint(LOG_DEBUG, "TSaslClient::evaluateChallengeOrResponse : sasl_client_start, result : %d",
                     result);
        if ((result == SASL_OK || result == SASL_CONTINUE) && mechanism != nullptr)
            chosenMechanism = mechanism;
    } else {
        if (length == 0) return nullptr;
        result = sasl_client_step(conn, reinterpret_cast<const char*>(challenge), length, nullptr, &response,
                                  &outLength);
    }
    if (result == SASL_OK) {
        isComplete = true;
    } else if (result != SASL_CONTINUE) {
        throw SaslClientImplException(errorDetail(result));
    }
    *responseLength = outLength;
    return reinterpret_cast<const uint8_t*>(response);
}

TSaslClient::~TSaslClient() { disposeConnection(); }

void TSaslClient::disposeConnection() {
    if (conn != nullptr) sasl_dispose(&conn);
    conn = nullptr;
}

}  // namespace sasl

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
        return std::make_shared<sasl::TSaslClient>(
            "PLAIN", "", "", serverHost, std::nullopt,
            loginCallbacks(settings_.uid, signOn_ == SignOn::UserAndPassword ? settings_.pwd : nullptr));
    }
    std::vector<ConnectionKey> requiredKeys() const override { return requiredKeysOf(signOn_); }

  private:
    const ConnectionSettings& settings_;
    SignOn signOn_;
};

// The authorisation id a Kerberos sign-on asks for: none, so the server
// takes the principal the ticket names.
int noAuthorizationId(void*, int id, const char** result, unsigned* length) {
    if (id != SASL_CB_USER) return SASL_FAIL;
    *result = "";
    if (length != nullptr) *length = 0;
    return SASL_OK;
}

std::shared_ptr<const sasl_callback_t> kerberosCallbacks() {
    static const sasl_callback_t callbacks[] = {
        {SASL_CB_USER, sasl::saslCallback(&noAuthorizationId), nullptr},
        {SASL_CB_LIST_END, nullptr, nullptr},
    };
    return std::shared_ptr<const sasl_callback_t>(callbacks, [](const sasl_callback_t*) {});
}

// The security strengths QOP allows, as libsasl2 counts them: 0 none, 1
// integrity, more a cipher's key length (confidentiality).
sasl_security_properties_t securityFor(Qop qop) {
    sasl_security_properties_t properties{};
    properties.min_ssf = qop == Qop::AuthConf ? 2 : qop == Qop::AuthInt ? 1 : 0;
    properties.max_ssf = qop == Qop::AuthConf ? 256 : qop == Qop::AuthInt ? 1 : 0;
    // The largest frame the server may wrap a reply in: GSSAPI's limit.
    properties.maxbufsize = 0xffffff;
    properties.security_flags = SASL_SEC_NOANONYMOUS | SASL_SEC_NOPLAINTEXT;
    return properties;
}

// The SASL client of a Kerberos sign-on: a failure of the exchange is a
// refused login (28000) that says what to do.
class KerberosSaslClient : public sasl::TSaslClient {
  public:
    KerberosSaslClient(const std::string& service, const std::string& host, Qop qop, std::string principal)
        : TSaslClient("GSSAPI", "", service, host, securityFor(qop), kerberosCallbacks()),
          principal_(std::move(principal)) {}

    const uint8_t* evaluateChallengeOrResponse(const uint8_t* challenge, uint32_t length,
                                               uint32_t* responseLength) override {
        try {
            return TSaslClient::evaluateChallengeOrResponse(challenge, length, responseLength);
        } catch (const sasl::SaslClientImplException& failure) {
            throw sasl::LoginRefused(kerberosAdvice(failure.what(), principal_));
        }
    }

  private:
    std::string principal_;
};

// The security layer of a finished exchange: libsasl2's sasl_encode and
// sasl_decode (the GSSAPI plug-in's wrap and unwrap).
class SaslSecurityLayer : public SecurityLayer {
  public:
    explicit SaslSecurityLayer(sasl_conn_t* conn) : conn_(conn) {
        const void* limit = nullptr;
        if (sasl_getprop(conn_, SASL_MAXOUTBUF, &limit) == SASL_OK && limit != nullptr)
            maxPiece_ = std::max(1u, *static_cast<const unsigned*>(limit));
    }

    void wrap(const uint8_t* message, uint32_t length, std::vector<uint8_t>& out) override {
        out.clear();
        // The peer takes at most maxPiece_ bytes a frame.
        for (uint32_t at = 0; at < length; at += maxPiece_) {
            const char* wrapped = nullptr;
            unsigned wrappedLength = 0;
            check(sasl_encode(conn_, reinterpret_cast<const char*>(message) + at, std::min(maxPiece_, length - at),
                              &wrapped, &wrappedLength));
            out.insert(out.end(), wrapped, wrapped + wrappedLength);
        }
    }

    void unwrap(const uint8_t* header, const std::vector<uint8_t>& frame, std::vector<uint8_t>& plain) override {
        const char* out = nullptr;
        unsigned outLength = 0;
        // libsasl2 reads the frame's length first, then its token, and gives
        // back the message bytes once it has the whole frame.
        check(sasl_decode(conn_, reinterpret_cast<const char*>(header), 4, &out, &outLength));
        check(sasl_decode(conn_, reinterpret_cast<const char*>(frame.data()), unsigned(frame.size()), &out, &outLength));
        plain.insert(plain.end(), out, out + outLength);
    }

  private:
    void check(int result) const {
        if (result == SASL_OK) return;
        const char* detail = sasl_errdetail(conn_);
        throw apache::thrift::transport::TTransportException(
            apache::thrift::transport::TTransportException::CORRUPTED_DATA,
            std::string("SASL security layer: ") + (detail != nullptr ? detail : "failure"));
    }

    sasl_conn_t* conn_;
    uint32_t maxPiece_ = 64 * 1024;
};

// SASL GSSAPI: the user's Kerberos credentials (the ticket cache, or the
// client keytab KRB5_CLIENT_KTNAME) sign on to the service principal
// KRBSERVICENAME/KRBHOSTFQDN; no user name or password is sent.
class GssapiMechanism : public Mechanism {
  public:
    explicit GssapiMechanism(const ConnectionSettings& settings) : settings_(settings) {}

    const char* name() const override { return "GSSAPI"; }
    bool usesSasl() const override { return true; }
    std::shared_ptr<sasl::TSasl> saslClient(const std::string& serverHost) const override {
        const KerberosTarget target = kerberosTargetOf(settings_, serverHost);
        logPrint(LOG_DEBUG, "GSSAPI : service principal %s, QOP %s", target.principal.c_str(),
                 textOr(settings_.qop, "auth").c_str());
        client_ = std::make_shared<KerberosSaslClient>(target.service, target.host, qopOf(settings_.qop),
                                                       target.principal);
        return client_;
    }
    SecurityLayer* securityLayer() override {
        if (!layerChecked_ && client_ != nullptr && client_->isComplete) {
            layerChecked_ = true;
            const void* strength = nullptr;
            sasl_conn_t* conn = client_->connection();
            if (sasl_getprop(conn, SASL_SSF, &strength) == SASL_OK && *static_cast<const sasl_ssf_t*>(strength) > 0)
                layer_ = std::make_unique<SaslSecurityLayer>(conn);
            logPrint(LOG_DEBUG, "GSSAPI : security layer %s", layer_ != nullptr ? "on" : "off");
        }
        return layer_.get();
    }
    std::vector<ConnectionKey> requiredKeys() const override { return requiredKeysOf(SignOn::Kerberos); }

  private:
    static std::string textOr(const char* text, const char* fallback) {
        return text != nullptr && *text != '\0' ? text : fallback;
    }

    const ConnectionSettings& settings_;
    mutable std::shared_ptr<KerberosSaslClient> client_;
    std::unique_ptr<SaslSecurityLayer> layer_;
    bool layerChecked_ = false;
};

}  // namespace

std::string startSaslLibrary() {
    const int ready = sasl::initSaslClientLibrary();
    if (ready == SASL_OK) return {};
    const char* text = sasl_errstring(ready, nullptr, nullptr);
    return text != nullptr ? text : "SASL failure";
}

std::unique_ptr<Mechanism> plainMechanism(const ConnectionSettings& settings, SignOn signOn) {
    return std::make_unique<PlainMechanism>(settings, signOn);
}

std::unique_ptr<Mechanism> kerberosMechanism(const ConnectionSettings& settings) {
    return std::make_unique<GssapiMechanism>(settings);
}

}  // namespace plexor::connection
