#pragma once
// TLS to a server as the connection's settings ask for it, in one record that
// every transport sets its TLS library from: the binary transport's Thrift
// socket, and an HTTPS client (libcurl's CURLOPT_SSL_CTX_FUNCTION hands over
// the same OpenSSL context). What a handshake saw of the server's certificate
// is kept beside it, so a failure is worded the same whichever transport met it.
#include <openssl/ssl.h>

#include <string>
#include <vector>

#include "driver/connection_settings.h"

namespace plexor::connection {

struct TlsOptions {
    TlsOptions() = default;
    TlsOptions(const TlsOptions&) = delete;
    TlsOptions& operator=(const TlsOptions&) = delete;
    ~TlsOptions();  // wipes the key's password

    std::string host;  // as asked for: the name (or address) the certificate must carry
    int port = 0;
    std::string trustFile;  // TSTPATH; empty: the system's trusted certificates
    bool allowSelfSigned = false;
    bool allowHostNameMismatch = false;
    std::string clientCert;  // CLIENTCERT; empty: no client certificate
    std::string clientKey;   // CLIENTKEY, or the CLIENTCERT file when not given
    std::string clientKeyPassword;
    int minVersion = TLS1_2_VERSION;

    // The checks the switches turn off, for the warning each connect gives
    // ("self-signed server certificate accepted; host name not checked");
    // empty when every check is made.
    std::string relaxedChecks() const;
};

// The TLS options of settings (whether or not TLS is on).
void readTlsOptions(const driver::ConnectionSettings& settings, TlsOptions& options);

// What the handshake saw of the server's certificate.
struct PeerCertificate {
    bool seen = false;  // the server sent a certificate at all
    int verifyError = X509_V_OK;  // the first check it failed
    std::string subject, issuer, notBefore, notAfter;
    std::vector<std::string> names;  // its DNS and IP names (or its common name)
};

// Sets up context as options say: trusted certificates, checks of the
// server's certificate (recorded in peer, which must outlive the context's
// handshakes), client certificate and key, lowest version. Returns the reason
// it cannot, naming the key and file at fault; empty when all is set.
std::string configureTlsContext(SSL_CTX* context, const TlsOptions& options, PeerCertificate& peer);

// The words for a TLS failure of the connect, ours first and then the
// library's text.
std::string tlsFailureText(const TlsOptions& options, const PeerCertificate& peer, const std::string& libraryText);

}  // namespace plexor::connection
