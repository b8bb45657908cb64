#include "connection/spnego.h"

#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>
#include <openssl/crypto.h>

#include "connection/curl_easy.h"
#include "connection/sasl_transport.h"
#include "driver/log.h"

namespace plexor::connection {
using namespace driver;

namespace {

// SPNEGO's mechanism, 1.3.6.1.5.5.2: what "Negotiate" carries.
gss_OID_desc kSpnegoMechanism = {6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")};

// The library's words for one status, of the GSS-API (major) or the mechanism (minor).
std::string statusText(OM_uint32 status, int type) {
    std::string text;
    OM_uint32 context = 0;
    do {
        OM_uint32 minor = 0;
        gss_buffer_desc line = GSS_C_EMPTY_BUFFER;
        if (gss_display_status(&minor, status, type, GSS_C_NO_OID, &context, &line) != GSS_S_COMPLETE) break;
        if (!text.empty()) text += "; ";
        text.append(static_cast<const char*>(line.value), line.length);
        gss_release_buffer(&minor, &line);
    } while (context != 0);
    return text;
}

// Owns a name, a context and a token of the library for one token's making.
struct GssToken {
    gss_name_t name = GSS_C_NO_NAME;
    gss_ctx_id_t context = GSS_C_NO_CONTEXT;
    gss_buffer_desc token = GSS_C_EMPTY_BUFFER;
    ~GssToken() {
        OM_uint32 minor = 0;
        if (token.value != nullptr) OPENSSL_cleanse(token.value, token.length);
        gss_release_buffer(&minor, &token);
        gss_delete_sec_context(&minor, &context, GSS_C_NO_BUFFER);
        gss_release_name(&minor, &name);
    }
};

// The first token of a context of mechanism for target into made; empty, or
// the library's words for why there is none.
std::string makeToken(gss_OID mechanism, const KerberosTarget& target, GssToken& made) {
    OM_uint32 minor = 0;
    std::string serviceName = target.service + "@" + target.host;
    gss_buffer_desc nameText{serviceName.size(), serviceName.data()};
    OM_uint32 major = gss_import_name(&minor, &nameText, GSS_C_NT_HOSTBASED_SERVICE, &made.name);
    // One leg: the server's answer (a 200, or a 401) settles the sign-on, so
    // CONTINUE_NEEDED (SPNEGO waits for the server's word) is a token to send too.
    if (!GSS_ERROR(major))
        major = gss_init_sec_context(&minor, GSS_C_NO_CREDENTIAL, &made.context, made.name, mechanism, 0, 0,
                                     GSS_C_NO_CHANNEL_BINDINGS, GSS_C_NO_BUFFER, nullptr, &made.token, nullptr,
                                     nullptr);
    if (!GSS_ERROR(major) && made.token.length > 0) return "";
    std::string detail = statusText(major, GSS_C_GSS_CODE);
    if (minor != 0) detail += ": " + statusText(minor, GSS_C_MECH_CODE);
    return detail;
}

}  // namespace

std::string negotiateAuthorization(const KerberosTarget& target) {
    GssToken made;
    const std::string failure = makeToken(&kSpnegoMechanism, target, made);
    if (!failure.empty()) {
        // SPNEGO may say only that it found no mechanism to offer; Kerberos's
        // own attempt says why (no ticket, an expired one, an unknown principal).
        GssToken kerberos;
        const std::string why = makeToken(const_cast<gss_OID>(gss_mech_krb5), target, kerberos);
        throw sasl::LoginRefused(kerberosAdvice(why.empty() ? failure : why, target.principal));
    }
    logPrint(LOG_DEBUG, "GSSAPI : SPNEGO token for %s", target.principal.c_str());
    std::string line = "Authorization: Negotiate ";
    appendBase64(line, static_cast<const unsigned char*>(made.token.value), made.token.length);
    return line;
}

}  // namespace plexor::connection
