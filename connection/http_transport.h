#pragma once
// HiveServer2's HTTP mode (TRANSPORTMODE=http): each request message is the
// body of a POST to the server's HTTP path, each reply the body of the
// answer, over one libcurl handle whose connection is kept alive (and opened
// again when the server closed it while idle), with TLS when SSL is on.
// The user name and password go as Basic authentication (or a bearer token,
// or a Kerberos SPNEGO token) until the server has set its cookie, and again
// only when it answers 401.
#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "connection/curl_easy.h"
#include "connection/mechanism.h"
#include "connection/tls_options.h"
#include "connection/transport.h"
#include "driver/connection_settings.h"

namespace plexor::connection {

class HttpTransport : public Transport {
  public:
    // Throws TTransportException when the handle cannot be set up.
    explicit HttpTransport(const driver::ConnectionSettings& settings);
    ~HttpTransport() override;

    // No exchange comes before the first request: the connect's deadline
    // bounds the requests until startRequests().
    void open(const ConnectDeadline& deadline) override;
    void startRequests(int32_t requestSeconds) override;
    // Keeps the message for the POST that receive() (or replyWaiting()) makes:
    // the reply's wait may then run on another thread than the send.
    void send(const uint8_t* message, uint32_t length) override;
    void receive(std::vector<uint8_t>& frame) override;
    // Makes the POST of the message sent, waiting at most wait for its
    // answer (kept for receive()); false, and the transport dead, when none came.
    bool replyWaiting(std::chrono::milliseconds wait) override;
    void interrupt() override;
    void close() override;

  private:
    struct Body;
    static size_t takeBody(char* data, size_t size, size_t count, void* body);
    static size_t takeHeader(char* data, size_t size, size_t count, void* transport);
    static int checkInterrupted(void* transport, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static curl_socket_t openSocket(void* transport, curlsocktype, curl_sockaddr* address);
    static int closeSocket(void* transport, curl_socket_t socket);
    static CURLcode setUpTls(CURL* curl, void* context, void* transport);

    void configure(const driver::ConnectionSettings& settings);
    void addHeaders(const driver::ConnectionSettings& settings);
    // signedHeaders_ becomes plainHeaders_ and the Authorization line.
    void signWith(const std::string& authorization);
    // The POST of the message sent, its answer's body in frame; throws unless
    // the server answered it (status 200).
    void exchange(std::vector<uint8_t>& frame, long timeoutMs);
    long post(std::vector<uint8_t>& frame, bool withCredentials, long timeoutMs);
    [[noreturn]] void failTransfer(CURLcode code, long timeoutMs, bool frameTooLarge);
    [[noreturn]] void failStatus(long status);
    long requestTimeoutMs() const;

    CurlHandle curl_;
    // HTTPS: the same TLS rules as the binary transport's, set on each of
    // libcurl's OpenSSL contexts, and what its handshake saw for the words of a failure.
    bool https_ = false;
    TlsOptions tls_;
    PeerCertificate peer_;
    std::string tlsFault_;  // why the context could not be set up; empty when it was
    std::string url_;
    std::string path_;
    CurlHeaders plainHeaders_;
    CurlHeaders signedHeaders_;  // plainHeaders_ and the credentials; null without any
    // AUTHMECH=GSSAPI: the principal each signed request makes a new SPNEGO token for.
    std::optional<KerberosTarget> kerberos_;
    bool cookieHeld_ = false;
    char errorText_[CURL_ERROR_SIZE] = "";
    std::string statusLine_;  // of the last answer, e.g. "HTTP/1.1 404 Not Found"

    std::vector<uint8_t> request_;  // the message sent, not yet posted
    bool requestPending_ = false;
    // An answer replyWaiting() took, for the next receive(): the body, or why there was none.
    std::vector<uint8_t> held_;
    bool answerHeld_ = false;
    std::exception_ptr heldFailure_;

    std::optional<ConnectDeadline> deadline_;  // until startRequests()
    int32_t requestSeconds_ = 0;

    // The socket under the handle, for interrupt() from another thread;
    // guarded so that a number the system hands out again is never shut down.
    std::mutex socketLock_;
    curl_socket_t socket_ = CURL_SOCKET_BAD;
    std::atomic<bool> interrupted_{false};
};

}  // namespace plexor::connection
