/*
 * Sets up an OpenSSL context from the connection's TLS settings and, when a handshake fails, words
 * the failure as advice that names the setting to change. readTlsOptions copies the settings;
 * configureTlsContext then applies them in order (lowest version, trust, server checks, client
 * certificate) and stops at the first fault, where an empty text means success. During the
 * handshake verifyPeer fills the caller's PeerCertificate, and tlsFailureText later reads that
 * record beside the library's own error text. The context keeps a bare pointer to the record, so
 * the record must outlive every handshake made from the context.
 */
#include "connection/tls_options.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/platform.h"
#include "platform/protect.h"

namespace plexor::connection {

TlsOptions::~TlsOptions() { platform::wipeSecret(clientKeyPassword); }

// Empty when both checks are in force; with both relaxed the two phrases are joined by "; ".
std::string TlsOptions::relaxedChecks() const {
    std::string checks;
    if (allowSelfSigned) checks = "self-signed server certificate accepted (ALLOWSELFSIGNEDSERVERCERT)";
    if (allowHostNameMismatch)
        checks += std::string(checks.empty() ? "" : "; ") + "host name not checked (ALLOWHOSTNAMECNMISMATCH)";
    return checks;
}

// A null setting becomes an empty text, and the code below takes empty as not set.
void readTlsOptions(const driver::ConnectionSettings& settings, TlsOptions& options) {
    auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
    options.host = text(settings.server);
    options.port = settings.port;
    options.trustFile = text(settings.certPath);
    options.allowSelfSigned = settings.allowSelfSigned != 0;
    options.allowHostNameMismatch = settings.allowHostNameMismatch != 0;
    options.clientCert = text(settings.clientCert);
    // A PEM file may hold the certificate and its key together.
    options.clientKey = settings.clientKey != nullptr && *settings.clientKey != '\0' ? settings.clientKey
                                                                                      : options.clientCert;
    options.clientKeyPassword = text(settings.clientKeyPassword);
    // Only the exact text "1.3" raises the floor: null, "1.2" or "1.1" all give TLS 1.2.
    options.minVersion =
        settings.minTls != nullptr && std::strcmp(settings.minTls, "1.3") == 0 ? TLS1_3_VERSION : TLS1_2_VERSION;
}

namespace {

// OpenSSL's queued errors as one text, the queue emptied.
std::string libraryErrors() {
    std::string errors;
    // ERR_get_error takes the oldest error off the thread's queue and gives 0 once it is empty, so
    // a second call straight after returns an empty text. Callers that need the text twice must
    // keep it.
    for (unsigned long code = ERR_get_error(); code != 0; code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        errors += std::string(errors.empty() ? "" : "; ") + text;
    }
    return errors;
}

// Why the file a key names cannot be opened; empty when it can.
std::string unreadable(const char* key, const std::string& path) {
    // Opening the file is the test itself; the handle closes on return, and fclose is not run for
    // a null one.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "r"), &std::fclose);
    if (file) return "";
    return std::string(key) + " names " + path + ", which cannot be read: " + std::strerror(errno);
}

// Runs one of OpenSSL's print functions against a memory BIO and returns what it wrote.
std::string bioText(const std::function<void(BIO*)>& print) {
    std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    print(bio.get());
    char* data = nullptr;
    // data points into the BIO's own memory, so the text is copied into the result before the BIO
    // is freed.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size_t(length > 0 ? length : 0));
}

// The RFC 2253 form puts the most specific part first: a subject stored as C=US, O=Example, CN=db
// reads "CN=db,O=Example,C=US".
std::string nameText(const X509_NAME* name) {
    return bioText([name](BIO* bio) { X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253); });
}

std::string timeText(const ASN1_TIME* time) {
    return bioText([time](BIO* bio) { ASN1_TIME_print(bio, time); });
}

// The names a certificate is for: its DNS and IP alternative names, or
// without any its common name.
std::vector<std::string> certificateNames(X509* certificate) {
    std::vector<std::string> names;
    auto* alternatives =
        static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr));
    // A certificate without the extension gives a null list, which ends the loop before its first
    // turn.
    for (int at = 0; alternatives != nullptr && at < sk_GENERAL_NAME_num(alternatives); ++at) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(alternatives, at);
        const unsigned char* data = ASN1_STRING_get0_data(name->d.ia5);
        const int length = ASN1_STRING_length(name->d.ia5);
        if (name->type == GEN_DNS) names.emplace_back(reinterpret_cast<const char*>(data), size_t(length));
        // An address is held as raw bytes, 4 for IPv4 and 16 for IPv6; an entry of another length
        // is passed over.
        if (name->type == GEN_IPADD && (length == 4 || length == 16))
            names.emplace_back(platform::ipAddressText(data, size_t(length)));
    }
    GENERAL_NAMES_free(alternatives);
    // Room for 255 characters and the terminator; a longer common name is cut.
    char common[256] = {};
    if (names.empty() &&
        X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, common, sizeof common) > 0)
        names.emplace_back(common);
    return names;
}

// Copies the certificate's details out as text, because the certificate belongs to the
// verification under way and may be gone when the failure is worded.
void notePeerFailure(PeerCertificate& peer, X509* certificate, int error) {
    // Set before the null check, so the failure can still be worded by its code when there is no
    // certificate to describe.
    peer.verifyError = error;
    if (certificate == nullptr) return;
    peer.subject = nameText(X509_get_subject_name(certificate));
    peer.issuer = nameText(X509_get_issuer_name(certificate));
    peer.notBefore = timeText(X509_get0_notBefore(certificate));
    peer.notAfter = timeText(X509_get0_notAfter(certificate));
    peer.names = certificateNames(certificate);
}

// The context's record of the handshake, and whether a self-signed server
// certificate is accepted.
struct VerifyState {
    // Not owned: this is the record given to configureTlsContext, and freeing the state leaves it
    // alone.
    PeerCertificate* peer;
    bool acceptSelfSignedLeaf;
};

// OpenSSL calls this as a context is freed; for a context that never had a state the pointer is
// null, and the delete does nothing.
void freeVerifyState(void*, void* state, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<VerifyState*>(state);
}

// The context's slot for its VerifyState, freed with the context.
int verifyStateSlot() {
    // Registered once, on first use, and shared by all contexts. A new index on each call would
    // have verifyPeer look in a slot where nothing was stored.
    static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &freeVerifyState);
    return slot;
}

// Keeps the first check the server's certificate fails. With
// ALLOWSELFSIGNEDSERVERCERT a self-signed certificate of the server itself
// (never one further up a chain) passes, and every other check of it,
// the host name's among them, is still made.
int verifyPeer(int passed, X509_STORE_CTX* store) {
    // The callback gets no argument of its own, so the state is reached from the store to its SSL,
    // and from there to the context.
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* state = static_cast<VerifyState*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), verifyStateSlot()));
    if (state == nullptr) return passed;
    // Set on success as well as failure: handshakeWords uses it to tell a server that presented a
    // certificate from one that never got that far.
    state->peer->seen = true;
    if (passed) return 1;
    const int error = X509_STORE_CTX_get_error(store);
    // Depth 0 is the server's own certificate. A self-signed root sent further up the chain has a
    // different error code, X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN, and is still refused.
    if (error == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT && X509_STORE_CTX_get_error_depth(store) == 0 &&
        state->acceptSelfSignedLeaf) {
        // Clears the error so that the handshake's final result does not report it. Returning 1
        // lets verification go on: if the same certificate has also expired, this callback runs
        // again with that error and refuses it.
        X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    }
    // Later failures do not overwrite the first. Returning 0 ends the verification and with it the
    // handshake.
    if (state->peer->verifyError == X509_V_OK)
        notePeerFailure(*state->peer, X509_STORE_CTX_get_current_cert(store), error);
    return 0;
}

std::string checkServerCertificate(SSL_CTX* context, const TlsOptions& options, PeerCertificate& peer) {
    // Setting a slot does not free what it held, so a state left from an earlier call is deleted
    // first; on a new context this is null.
    delete static_cast<VerifyState*>(SSL_CTX_get_ex_data(context, verifyStateSlot()));
    SSL_CTX_set_ex_data(context, verifyStateSlot(), new VerifyState{&peer, options.allowSelfSigned});
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &verifyPeer);
    // Only the name check is left out: the chain is still verified, as SSL_VERIFY_PEER is already
    // set.
    if (options.allowHostNameMismatch) return "";
    X509_VERIFY_PARAM* check = SSL_CTX_get0_param(context);
    // "*.example.com" still matches a host, but a wildcard within a label, such as
    // "db*.example.com", does not.
    X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // An address is compared with the certificate's IP entries and a name with its DNS names, so
    // the two need different calls.
    const bool isAddress = platform::isIpAddress(options.host.c_str());
    const int set = isAddress ? X509_VERIFY_PARAM_set1_ip_asc(check, options.host.c_str())
                              : X509_VERIFY_PARAM_set1_host(check, options.host.c_str(), 0);
    return set == 1 ? "" : "The host name " + options.host + " cannot be checked against a certificate";
}

// The system's trusted certificates: OpenSSL's default places (Linux), and
// those the platform keeps elsewhere (Windows' ROOT store), each added to
// the context's store; one that does not decode is left out.
bool trustSystemCertificates(SSL_CTX* context) {
    // Default paths that hold no certificates are no failure here; the handshake then fails with
    // an untrusted certificate instead.
    if (SSL_CTX_set_default_verify_paths(context) != 1) return false;
    X509_STORE* store = SSL_CTX_get_cert_store(context);
    for (const std::string& encoded : platform::systemTrustedCertificates()) {
        // d2i_X509 moves the pointer it is given, so it works on this local copy.
        const auto* bytes = reinterpret_cast<const unsigned char*>(encoded.data());
        X509* certificate = d2i_X509(nullptr, &bytes, long(encoded.size()));
        if (certificate == nullptr) continue;
        // The store takes its own reference, so the one from d2i_X509 is released on the next
        // line.
        X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
    }
    ERR_clear_error();  // a certificate already there is no fault
    return true;
}

// A trust file takes the place of the system's certificates and is not added to them: with TSTPATH
// set, only that file is loaded here.
std::string trust(SSL_CTX* context, const TlsOptions& options) {
    if (options.trustFile.empty())
        return trustSystemCertificates(context) ? "" : "The system's trusted certificates cannot be read";
    // Tried first so that a missing or forbidden file is reported apart from one that opens but
    // holds no certificate.
    std::string fault = unreadable("TSTPATH", options.trustFile);
    if (fault.empty() && SSL_CTX_load_verify_locations(context, options.trustFile.c_str(), nullptr) != 1)
        fault = "TSTPATH " + options.trustFile + " holds no PEM certificate (" + libraryErrors() + ")";
    return fault;
}

// The match is case-sensitive, so each part must be spelled as OpenSSL or the system writes it.
bool mentions(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// What the key's password callback is given, and whether OpenSSL asked.
struct KeyPassword {
    const std::string* password;
    // Stays false when the file holds no encrypted key, which lets loadKey tell a file without a
    // key from a wrong password.
    bool asked = false;
};

// Hands OpenSSL the CLIENTKEYPWD; never asks a person (OpenSSL's own
// callback would read the terminal).
int keyPassword(char* buffer, int size, int, void* data) {
    auto* given = static_cast<KeyPassword*>(data);
    // loadKey resets the pointer to null when it is done, so a later request for a password
    // through this context gets none.
    if (given == nullptr) return 0;
    given->asked = true;
    // Cut to OpenSSL's buffer size. No terminator is written; the returned length marks the end.
    const int length = int(std::min<size_t>(given->password->size(), size_t(size)));
    std::memcpy(buffer, given->password->data(), size_t(length));
    return length;
}

std::string loadKey(SSL_CTX* context, const TlsOptions& options) {
    // Without CLIENTKEY the key path equals the certificate path, so the message names CLIENTCERT,
    // the setting the user really gave.
    const char* key = options.clientKey == options.clientCert ? "CLIENTCERT" : "CLIENTKEY";
    std::string fault = unreadable(key, options.clientKey);
    if (!fault.empty()) return fault;
    // Lives on this stack frame while the context holds a pointer to it, so that pointer must be
    // reset before any return below.
    KeyPassword password{&options.clientKeyPassword};
    SSL_CTX_set_default_passwd_cb(context, &keyPassword);
    SSL_CTX_set_default_passwd_cb_userdata(context, &password);
    const bool loaded = SSL_CTX_use_PrivateKey_file(context, options.clientKey.c_str(), SSL_FILETYPE_PEM) == 1;
    SSL_CTX_set_default_passwd_cb_userdata(context, nullptr);
    if (loaded) return "";
    // Read once, because reading empties the queue; each message below quotes this copy.
    const std::string errors = libraryErrors();
    const std::string path = std::string(key) + " " + options.clientKey;
    // Loading a key checks it against the certificate loaded before it.
    if (mentions(errors, "key values mismatch"))
        return path + " is not the key of the certificate in CLIENTCERT " + options.clientCert + " (" + errors + ")";
    // The order matters from here: a key OpenSSL never asked a password for is not encrypted, so
    // only after this test can the password be the cause.
    if (!password.asked) return path + " holds no PEM private key (" + errors + ")";
    if (options.clientKeyPassword.empty())
        return path + " is an encrypted key: give its password in CLIENTKEYPWD (" + errors + ")";
    return "CLIENTKEYPWD does not open the encrypted key in " + path + " (" + errors + ")";
}

std::string useClientCertificate(SSL_CTX* context, const TlsOptions& options) {
    // No client certificate at all is fine, since many servers ask for none; a key alone is a
    // fault.
    if (options.clientCert.empty())
        return options.clientKey.empty() ? "" : "CLIENTKEY is set without CLIENTCERT, the certificate of the key";
    std::string fault = unreadable("CLIENTCERT", options.clientCert);
    if (!fault.empty()) return fault;
    // The file may hold the client's certificate followed by its intermediate CAs, which are then
    // sent along to the server.
    if (SSL_CTX_use_certificate_chain_file(context, options.clientCert.c_str()) != 1)
        return "CLIENTCERT " + options.clientCert + " holds no PEM certificate (" + libraryErrors() + ")";
    // Must come after the certificate, as the key is compared with the one already loaded.
    return loadKey(context, options);
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text.empty() ? "no name" : text;
}

// Words the check recorded by verifyPeer. Only the expiry cases use the validity text, and only
// the name mismatch lists the certificate's names.
std::string certificateWords(const TlsOptions& options, const PeerCertificate& peer) {
    const std::string validity = "valid from " + peer.notBefore + " to " + peer.notAfter;
    switch (peer.verifyError) {
        // These codes all mean that no trusted issuer was found, so they share one piece of
        // advice: what to add, and to which file.
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
        case X509_V_ERR_CERT_UNTRUSTED: {
            const std::string trusted = options.trustFile.empty()
                                            ? "the system's trusted certificates (TSTPATH is not set)"
                                            : "TSTPATH " + options.trustFile;
            const std::string where = options.trustFile.empty() ? "a file named by TSTPATH" : "that file";
            // True only for the server's own certificate. A self-signed root in the chain gets the
            // CA advice, as ALLOWSELFSIGNEDSERVERCERT would not let it pass.
            const bool selfSigned = peer.verifyError == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT;
            return "The server's certificate (" + peer.subject + ", issued by " + peer.issuer +
                   ") is not trusted by " + trusted + ": to trust it, add the certificate of " +
                   (selfSigned ? "the server itself (it is self-signed)" : "the CA that issued it") + " to " +
                   where + (selfSigned ? ", or set ALLOWSELFSIGNEDSERVERCERT=1 for a test server" : "") + ".";
        }
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return "The server's certificate is for " + joined(peer.names) + ", not for " + options.host +
                   " as asked: connect by one of its names, or set ALLOWHOSTNAMECNMISMATCH=1 to skip the check.";
        case X509_V_ERR_CERT_HAS_EXPIRED: return "The server's certificate has expired: it was " + validity + ".";
        case X509_V_ERR_CERT_NOT_YET_VALID: return "The server's certificate is not valid yet: it is " + validity + ".";
        default:
            return std::string("The server's certificate was refused: ") +
                   X509_verify_cert_error_string(peer.verifyError) + ".";
    }
}

// Tests run from the surest evidence to the weakest: a recorded certificate failure, then the
// protocol version, then signs of a refused client certificate, and last whether the server
// presented a certificate at all.
std::string handshakeWords(const TlsOptions& options, const PeerCertificate& peer, const std::string& library) {
    if (peer.verifyError != X509_V_OK) return certificateWords(options, peer);
    if (mentions(library, "protocol version") || mentions(library, "unsupported protocol")) {
        return options.minVersion == TLS1_3_VERSION
                   ? "The server does not offer TLS 1.3, the lowest version MINTLS=1.3 allows; set MINTLS=1.2 "
                     "for this server."
                   : "The server offers no TLS version of 1.2 or later.";
    }
    // Under TLS 1.3 the client's handshake ends before the server has checked
    // its certificate: a server that refuses it then drops the connection, and
    // the client's first write (or read) may meet the closed socket before the
    // server's alert. Told as the refusal it almost always is.
    const bool droppedAfterHandshake = peer.seen && (mentions(library, "Broken pipe") ||
                                                     mentions(library, "Connection reset") ||
                                                     mentions(library, "not connected"));
    // The quoted phrases are the server's TLS alerts as OpenSSL words them. Whether CLIENTCERT is
    // set decides between asking for a certificate and reporting the one sent as refused.
    if (droppedAfterHandshake || mentions(library, "certificate required") || mentions(library, "unknown ca") ||
        mentions(library, "bad certificate") || mentions(library, "certificate unknown")) {
        return options.clientCert.empty()
                   ? "The server demands a client certificate: set CLIENTCERT and CLIENTKEY to a certificate it "
                     "trusts and its key."
                   : "The server refused the client certificate in CLIENTCERT " + options.clientCert +
                         ": it does not trust the CA that issued it.";
    }
    const std::string where = options.host + ":" + std::to_string(options.port);
    // verifyPeer never ran, so no certificate arrived; a server that speaks plain Thrift on this
    // port ends up here.
    if (!peer.seen) return "The server did not answer TLS on " + where + ". Is SSL=1 right for this server?";
    return "TLS with " + where + " failed.";
}

}  // namespace

std::string configureTlsContext(SSL_CTX* context, const TlsOptions& options, PeerCertificate& peer) {
    // The error queue belongs to the thread, so errors left by earlier work would otherwise be
    // quoted in the messages below.
    ERR_clear_error();
    if (SSL_CTX_set_min_proto_version(context, options.minVersion) != 1)
        return "MINTLS cannot be set (" + libraryErrors() + ")";
    // Each step runs only if those before it left fault empty, so the caller gets the first fault
    // alone.
    std::string fault = trust(context, options);
    if (fault.empty()) fault = checkServerCertificate(context, options, peer);
    if (fault.empty()) fault = useClientCertificate(context, options);
    return fault;
}

// The library's text follows in brackets, so the original error stays visible even when the advice
// is only a best reading of it.
std::string tlsFailureText(const TlsOptions& options, const PeerCertificate& peer, const std::string& libraryText) {
    return handshakeWords(options, peer, libraryText) + " (" + libraryText + ")";
}

}  // namespace plexor::connection
