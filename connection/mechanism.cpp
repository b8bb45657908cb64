#include "connection/mechanism.h"

#include <algorithm>
#include <cstring>

#include "driver/log.h"

namespace plexor::connection {
using namespace driver;

namespace {

// What the user is told for a failure the Kerberos library (through the
// SASL plug-in) reports, found by its text; the library's text follows.
struct KerberosFailure {
    const char* symptom;
    const char* advice;
    bool namesPrincipal;  // the service principal asked for follows the advice
};
constexpr const char* kNoCredentials = "No Kerberos credentials: run kinit or set KRB5_CLIENT_KTNAME";
constexpr const char* kExpired = "The Kerberos ticket has expired: run kinit again or set KRB5_CLIENT_KTNAME";
constexpr KerberosFailure kKerberosFailures[] = {
    {"No worthy mechs found",
     "Kerberos needs Cyrus SASL's GSSAPI plug-in: install the package libsasl2-modules-gssapi-mit", false},
    {"No Kerberos credentials available", kNoCredentials, false},
    {"No credentials cache found", kNoCredentials, false},
    {"Ticket expired", kExpired, false},
    {"context has expired", kExpired, false},
    {"not found in Kerberos database",
     "The KDC does not know the service principal (check KRBSERVICENAME, KRBHOSTFQDN and KRBREALM):", true},
    // No security layer the server offers is one QOP allows.
    {"too weak", "The server refuses the QOP asked for: set QOP to the one the server demands", false},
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

KerberosTarget kerberosTargetOf(const ConnectionSettings& settings, const std::string& serverHost) {
    KerberosTarget target;
    target.service = settings.krbServiceName != nullptr && *settings.krbServiceName != '\0' ? settings.krbServiceName : "hive";
    const char* fqdn = settings.krbHostFqdn;
    target.host = fqdn == nullptr || *fqdn == '\0' || std::strcmp(fqdn, "_HOST") == 0 ? serverHost : fqdn;
    target.principal = target.service + "/" + target.host;
    if (settings.krbRealm != nullptr && *settings.krbRealm != '\0') target.principal += std::string("@") + settings.krbRealm;
    if (settings.uid != nullptr && *settings.uid != '\0')
        logPrint(LOG_DEBUG, "GSSAPI : UID %s is not sent: the Kerberos ticket names the user", settings.uid);
    return target;
}

std::string kerberosAdvice(const std::string& detail, const std::string& principal) {
    for (const KerberosFailure& failure : kKerberosFailures) {
        if (detail.find(failure.symptom) == std::string::npos) continue;
        return std::string(failure.advice) + (failure.namesPrincipal ? " " + principal : "") + " (" + detail + ")";
    }
    return "Kerberos sign-on failed (" + detail + ")";
}

std::unique_ptr<Mechanism> mechanismFor(const ConnectionSettings& settings) {
    switch (signOnOf(settings.authMech)) {
        case SignOn::NoSasl: return std::make_unique<NoSaslMechanism>();
        case SignOn::UserOnly: return plainMechanism(settings, SignOn::UserOnly);
        case SignOn::Kerberos: return kerberosMechanism(settings);
        case SignOn::Token:
            throw apache::thrift::transport::TTransportException(
                "A bearer token (AUTHMECH=TOKEN) goes over HTTP only: set TRANSPORTMODE=http");
        case SignOn::UserAndPassword:
        case SignOn::Unknown: break;  // an unknown value never reaches the settings
    }
    return plainMechanism(settings, SignOn::UserAndPassword);
}

}  // namespace plexor::connection
