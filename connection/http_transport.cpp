/*
 * Carries each Thrift message as the body of an HTTP POST and hands back the body of the answer,
 * over one libcurl handle set up in the constructor. send() only stores the request; the network
 * traffic happens in exchange(), reached from receive() or earlier from replyWaiting(), which
 * keeps the answer or its failure for the next receive(). exchange() picks signed or plain headers
 * and post() runs one transfer, with libcurl calling the static callbacks back on this object.
 * open() puts transfers under the connect deadline until startRequests() switches to a per-request
 * limit. interrupt() shares only the flag and the locked socket with a running transfer.
 */
#include "connection/http_transport.h"

#include <openssl/crypto.h>
#include <strings.h>

#include <utility>

#include <thrift/transport/TTransportException.h>

#include "connection/sasl_transport.h"
#include "connection/sign_on.h"
#include "connection/spnego.h"
#include "driver/log.h"
#include "platform/platform.h"
#include "platform/protect.h"

namespace plexor::connection {
using namespace driver;

using apache::thrift::transport::TTransportException;

namespace {

// Treats null and empty alike, so a setting left blank gets the fallback too.
const char* textOr(const char* text, const char* otherwise) { return text != nullptr && *text != '\0' ? text : otherwise; }

std::string requestUrl(const ConnectionSettings& settings, const std::string& path) {
    std::string host = textOr(settings.server, "");
    if (host.find(':') != std::string::npos) host = "[" + host + "]";  // an IPv6 address
    return std::string(settings.ssl ? "https://" : "http://") + host + ":" + std::to_string(settings.port) + path;
}

std::string pathOf(const ConnectionSettings& settings) {
    std::string path = textOr(settings.httpPath, "cliservice");
    // front() always has a character to read, because textOr replaced an empty path. "gateway"
    // becomes "/gateway", while "/gateway" stays as it is.
    return path.front() == '/' ? path : "/" + path;
}

// "Authorization: Basic ..." of user and password; wiped by the caller.
std::string basicAuthorization(const char* user, const char* password) {
    // A null user or password counts as empty but the colon stays, so user "ann" without a
    // password is encoded from "ann:".
    std::string pair = std::string(textOr(user, "")) + ":" + textOr(password, "");
    std::string line = "Authorization: Basic ";
    appendBase64(line, reinterpret_cast<const unsigned char*>(pair.data()), pair.size());
    platform::wipeSecret(pair);
    return line;
}

// The Authorization header of the settings' sign-on; empty for none.
std::string authorizationOf(const ConnectionSettings& settings) {
    switch (signOnOf(settings.authMech)) {
        case SignOn::UserAndPassword: return basicAuthorization(settings.uid, settings.pwd);
        case SignOn::UserOnly: return basicAuthorization(settings.uid, "");
        case SignOn::Token: return std::string("Authorization: Bearer ") + textOr(settings.token, "");
        case SignOn::Kerberos:  // a new token each time (signWithNewToken)
        case SignOn::NoSasl:
        case SignOn::Unknown: break;
    }
    return "";
}

// Header lines are copied by libcurl: the copies holding credentials are
// wiped before they are freed.
void wipeHeaders(CurlHeaders& headers) {
    for (curl_slist* line = headers.get(); line != nullptr; line = line->next)
        OPENSSL_cleanse(line->data, std::char_traits<char>::length(line->data));
    // Frees the list and leaves the handle null, which exchange() reads as "no signed headers" and
    // from which signWith() starts a new list.
    headers.reset();
}

long milliseconds(int32_t seconds) { return long(seconds) * 1000; }

}  // namespace

// Where an answer's body goes: the caller's frame, bounded as a reply frame is.
struct HttpTransport::Body {
    // A reference, so takeBody appends straight into the caller's vector and a large reply is not
    // copied a second time.
    std::vector<uint8_t>& frame;
    bool tooLarge = false;
};

// Whatever goes wrong while setting up, TLS options and Kerberos target included, leaves as a
// TTransportException of type NOT_OPEN, so callers handle one kind of failure. Nothing is sent
// here.
HttpTransport::HttpTransport(const ConnectionSettings& settings)
    : curl_(nullptr, curl_easy_cleanup),
      plainHeaders_(nullptr, curl_slist_free_all),
      signedHeaders_(nullptr, curl_slist_free_all) {
    try {
        curl_ = newCurlHandle();
        configure(settings);
    } catch (const std::exception& failure) {
        throw TTransportException(TTransportException::NOT_OPEN, failure.what());
    }
}

HttpTransport::~HttpTransport() {
    curl_.reset();  // its connection closes through closeSocket, while the lock still lives
    wipeHeaders(signedHeaders_);
    OPENSSL_cleanse(request_.data(), request_.size());
}

// Sets the options that hold for the handle's whole life; post() sets those that change per
// transfer: headers, request body, write target and timeouts. libcurl keeps the pointers to this
// object and to errorText_, so the object must stay at its address as long as the handle lives.
void HttpTransport::configure(const ConnectionSettings& settings) {
    CURL* curl = curl_.get();
    path_ = pathOf(settings);
    url_ = requestUrl(settings, path_);
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    configureRequestRules(curl, settings.ssl ? settings.certPath : nullptr);
    if (settings.ssl) {
        // The context checks the server's chain and name itself, as the
        // switches allow (ALLOWSELFSIGNEDSERVERCERT, ALLOWHOSTNAMECNMISMATCH):
        // libcurl's own checks would refuse what they let through.
        https_ = true;
        readTlsOptions(settings, tls_);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &HttpTransport::setUpTls);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this);
    }
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    // One cached connection matches the single descriptor that socket_ can hold for interrupt().
    curl_easy_setopt(curl, CURLOPT_MAXCONNECTS, 1L);
    // Replies run to megabytes: fewer, larger reads off the socket.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, long(sasl::kSocketReadBuffer) * 4);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpTransport::takeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpTransport::takeBody);
    // libcurl leaves the progress callback uncalled unless NOPROGRESS is turned off, and
    // checkInterrupted would then never run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpTransport::checkInterrupted);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &HttpTransport::openSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &HttpTransport::closeSocket);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
    // A driver loaded in a service must not pick up a stray http_proxy: the
    // environment's proxy counts only when asked for.
    if (settings.proxyHost != nullptr && *settings.proxyHost != '\0') {
        curl_easy_setopt(curl, CURLOPT_PROXY, settings.proxyHost);
        // Port 0 or less leaves the choice to libcurl, which takes a port written in the proxy
        // host or else its default.
        if (settings.proxyPort > 0) curl_easy_setopt(curl, CURLOPT_PROXYPORT, long(settings.proxyPort));
        if (settings.proxyUid != nullptr) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, settings.proxyUid);
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, textOr(settings.proxyPwd, ""));
        }
    } else if (!settings.useProxyEnv) {
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
    }
    // Must come before signWith(), which copies plainHeaders_ as it stands at that moment.
    addHeaders(settings);
    // Only the target is kept here; post() makes the token when a request has to be signed, as
    // authorizationOf() returns nothing for Kerberos.
    if (signOnOf(settings.authMech) == SignOn::Kerberos) kerberos_ = kerberosTargetOf(settings, textOr(settings.server, ""));
    std::string authorization = authorizationOf(settings);
    if (!authorization.empty()) signWith(authorization);
    platform::wipeSecret(authorization);
    logPrint(LOG_DEBUG, "buildTCLIService : http transport : %s", url_.c_str());
}

void HttpTransport::addHeaders(const ConnectionSettings& settings) {
    // HTTPHEADER.<name> keys (their names and values checked when stored)
    // come first, and take the place of a header of ours with the same name.
    auto givenByKey = [&settings](std::string_view line) {
        for (const auto& [name, value] : settings.httpHeaders) {
            // The length test ensures there is a character after the name, and the colon test
            // demands a whole name. "content-type" matches "Content-Type: ..." because character
            // 12 is the colon; "Content" does not, since character 7 is a hyphen.
            if (line.size() > name.size() && strncasecmp(line.data(), name.c_str(), name.size()) == 0 &&
                line[name.size()] == ':')
                return true;
        }
        return false;
    };
    for (const auto& [name, value] : settings.httpHeaders) {
        std::string line = name + ": " + value;
        appendHeader(plainHeaders_, line.c_str());
        platform::wipeSecret(line);
        logPrint(LOG_DEBUG, "http transport : header %s: %s", name.c_str(), looksSecret(name) ? "(hidden)" : value.c_str());
    }
    // "Expect:" keeps libcurl from waiting for a "100 Continue" before a large body.
    for (const char* line : {"Content-Type: application/x-thrift", "Accept: application/x-thrift",
                             "User-Agent: VendrelODBCDriver", "Expect:"}) {
        if (!givenByKey(line)) appendHeader(plainHeaders_, line);
    }
}

// Rebuilds the whole list, since libcurl takes a single list per request and an old token must not
// stay beside the new one. libcurl holds a pointer to the list, not a copy, so HTTPHEADER has to
// be set again after this and before the next transfer, as post() does.
void HttpTransport::signWith(const std::string& authorization) {
    wipeHeaders(signedHeaders_);
    for (curl_slist* line = plainHeaders_.get(); line != nullptr; line = line->next)
        appendHeader(signedHeaders_, line->data);
    appendHeader(signedHeaders_, authorization.c_str());
}

// Opens no socket: the connection is made by the first exchange, which then runs against this
// deadline.
void HttpTransport::open(const ConnectDeadline& deadline) { deadline_ = deadline; }

void HttpTransport::startRequests(int32_t requestSeconds) {
    // Besides changing the time limit, an empty deadline_ tells failTransfer() that the connect
    // phase is over, which alters its timeout text and its reading of a broken read or write.
    deadline_.reset();
    requestSeconds_ = requestSeconds;
}

long HttpTransport::requestTimeoutMs() const {
    // While connecting, the limit shrinks with the time already spent; afterwards it is the same
    // for each request, so 30 seconds give 30000. Zero seconds mean no overall limit to libcurl.
    return deadline_ ? long(deadline_->remaining().count()) : milliseconds(requestSeconds_);
}

void HttpTransport::send(const uint8_t* message, uint32_t length) {
    if (dead()) throw TTransportException(TTransportException::NOT_OPEN, "the connection is closed");
    // Wiped before assign(), which may free the old buffer or leave bytes of a longer message
    // behind the new end.
    OPENSSL_cleanse(request_.data(), request_.size());
    request_.assign(message, message + length);
    requestPending_ = true;
    // An answer nobody fetched belongs to the previous request and must not be taken for the reply
    // to this one.
    answerHeld_ = false;
}

void HttpTransport::receive(std::vector<uint8_t>& frame) {
    // Checked before dead(), because a failed replyWaiting() marks the transport dead and its
    // stored failure still has to be reported here.
    if (answerHeld_) {
        answerHeld_ = false;
        frame.swap(held_);
        // exchange() empties heldFailure_ as it is thrown, so the same failure is reported once.
        if (heldFailure_) std::rethrow_exception(std::exchange(heldFailure_, nullptr));
        return;
    }
    if (dead()) throw TTransportException(TTransportException::NOT_OPEN, "the connection is closed");
    try {
        exchange(frame, requestTimeoutMs());
    } catch (...) {
        // Any failure ends the transport, a refused status as much as a broken socket; later
        // send() calls throw NOT_OPEN.
        markDead();
        throw;
    }
}

// Runs the pending exchange for at most the given wait. True means receive() will not block: it
// has either an answer or a failure to deliver. A wait that runs out gives false, but the request
// is wiped and the transport marked dead, so it cannot be waited for again.
bool HttpTransport::replyWaiting(std::chrono::milliseconds wait) {
    if (answerHeld_) return true;
    if (!requestPending_ || dead()) return false;
    const long limit = requestTimeoutMs();
    try {
        // The shorter limit wins, and a request limit of 0 does not count: with a wait of 500,
        // limits of 0 and 30000 give 500, a limit of 300 gives 300.
        exchange(held_, limit > 0 && limit < long(wait.count()) ? limit : long(wait.count()));
    } catch (const TTransportException& failure) {
        markDead();
        if (failure.getType() == TTransportException::TIMED_OUT) return false;
        heldFailure_ = std::current_exception();
    } catch (...) {
        markDead();
        heldFailure_ = std::current_exception();
    }
    answerHeld_ = true;
    return true;
}

void HttpTransport::interrupt() {
    // Set before the socket is touched, so that a transfer broken by the shutdown is reported as
    // interrupted, and one that has no socket yet stops at the check in post() or in
    // checkInterrupted.
    interrupted_ = true;
    // closeSocket closes under the same lock, so the descriptor cannot be closed and its number
    // reused between the test and the shutdown.
    std::lock_guard<std::mutex> lock(socketLock_);
    if (socket_ != CURL_SOCKET_BAD) platform::shutdownSocket(socket_);
}

void HttpTransport::close() {
    // Comes with the reset below because receive() and send() test dead() before anything uses the
    // handle, which is null from then on.
    markDead();
    curl_.reset();
}

void HttpTransport::exchange(std::vector<uint8_t>& frame, long timeoutMs) {
    if (!requestPending_) throw TTransportException(TTransportException::NOT_OPEN, "no request to answer");
    // Its destructor runs on return and on a throw alike, after a possible second post(), which
    // still needs the request bytes.
    struct Wiped {  // a request may carry a password or bound values
        HttpTransport& transport;
        ~Wiped() {
            OPENSSL_cleanse(transport.request_.data(), transport.request_.size());
            transport.requestPending_ = false;
        }
    } wiped{*this};
    const bool signs = signedHeaders_ || kerberos_;
    // A held cookie stands in for the credentials, which then stay off the wire; with Kerberos
    // this also saves a new token per request.
    const bool signedFirst = signs && !cookieHeld_;
    long status = post(frame, signedFirst, timeoutMs);
    // The cookie ran out (or was never set): credentials again, once.
    if (status == 401 && !signedFirst && signs) status = post(frame, true, timeoutMs);
    if (status != 200) failStatus(status);
    curl_slist* cookies = nullptr;
    curl_easy_getinfo(curl_.get(), CURLINFO_COOKIELIST, &cookies);
    // Looked at after each successful answer, so the next request is signed again once the cookie
    // engine holds nothing. The list is libcurl's copy and is ours to free.
    cookieHeld_ = cookies != nullptr;
    curl_slist_free_all(cookies);
}

long HttpTransport::post(std::vector<uint8_t>& frame, bool withCredentials, long timeoutMs) {
    // An interrupt may arrive between two transfers, when there is no socket to shut down; it also
    // stops the second attempt after a 401.
    if (interrupted_) throw TTransportException(TTransportException::INTERRUPTED, "the request was interrupted");
    CURL* curl = curl_.get();
    if (withCredentials && kerberos_) {
        std::string authorization = negotiateAuthorization(*kerberos_);
        signWith(authorization);
        platform::wipeSecret(authorization);
    }
    Body body{frame};
    // Each attempt starts clean, otherwise the body of a 401 would precede the real reply, and an
    // old status line or error text could end up in a new message.
    frame.clear();
    statusLine_.clear();
    errorText_[0] = '\0';
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, withCredentials ? signedHeaders_.get() : plainHeaders_.get());
    // libcurl reads request_ in place, so it must not change until the transfer returns. The
    // explicit size is needed because a binary message may contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request_.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request_.size()));
    // Points into this call's stack frame and is valid for this transfer only, which is why each
    // post() sets it anew.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK) failTransfer(code, timeoutMs, body.tooLarge);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    logPrint(LOG_DEBUG, "http transport : %s%s", statusLine_.c_str(), withCredentials ? " (signed)" : "");
    return status;
}

// Always throws. Interruption and an oversized reply are tested first, as libcurl shows them only
// as an aborted callback, a failed write or a broken socket, which would hide the cause.
void HttpTransport::failTransfer(CURLcode code, long timeoutMs, bool frameTooLarge) {
    if (interrupted_) throw TTransportException(TTransportException::INTERRUPTED, "the request was interrupted");
    if (frameTooLarge)
        throw TTransportException(TTransportException::CORRUPTED_DATA,
                                  "a reply runs past " + std::to_string(sasl::kMaxFrameBytes) + " bytes");
    if (code == CURLE_OPERATION_TIMEDOUT) {
        const std::string limit = std::to_string(timeoutMs) + " ms";
        throw TTransportException(TTransportException::TIMED_OUT,
                                  deadline_ ? "the connect took more than " + limit + " (timed out)"
                                            : "no answer to POST " + path_ + " within " + limit + " (timed out)");
    }
    long proxyStatus = 0;
    // Stays 0 when no proxy tunnel was attempted, so the test below adds its text only for a proxy
    // that answered with a refusal such as 407.
    curl_easy_getinfo(curl_.get(), CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
    std::string text = curl_easy_strerror(code);
    if (errorText_[0] != '\0') text += std::string(": ") + errorText_;
    if (proxyStatus >= 300) text = "the proxy refused the tunnel (" + statusLine_ + "): " + text;
    // A TLS 1.3 server refuses a client certificate after the handshake: its
    // alert comes with the connect's first read, or the first write meets the
    // closed socket.
    const bool tlsRefusal =
        isTlsFailure(code) || (https_ && deadline_ && (code == CURLE_RECV_ERROR || code == CURLE_SEND_ERROR));
    // A fault found while preparing the TLS context is the most exact cause and wins over what the
    // handshake reported.
    if (tlsRefusal) text = !tlsFault_.empty() ? tlsFault_ : tlsFailureText(tls_, peer_, text);
    throw TTransportException(TTransportException::UNKNOWN, text);
}

void HttpTransport::failStatus(long status) {
    // A type of its own lets callers tell refused credentials from other failures.
    if (status == 401) throw sasl::LoginRefused("The server refused the login: " + statusLine_);
    std::string text = "The server answered POST " + path_ + " with " + statusLine_;
    if (status == 404) text += " (is HTTPPATH right?)";
    if (status == 407) text += " (the proxy wants PROXYUID and PROXYPWD)";
    throw TTransportException(TTransportException::UNKNOWN, text);
}

CURLcode HttpTransport::setUpTls(CURL*, void* context, void* transport) {
    auto& self = *static_cast<HttpTransport*>(transport);
    // Runs anew for each TLS connection libcurl sets up, so details of an earlier peer must not
    // leak into the next failure text.
    self.peer_ = PeerCertificate();
    self.tlsFault_ = configureTlsContext(static_cast<SSL_CTX*>(context), self.tls_, self.peer_);
    return self.tlsFault_.empty() ? CURLE_OK : CURLE_SSL_CERTPROBLEM;
}

size_t HttpTransport::takeBody(char* data, size_t size, size_t count, void* target) {
    Body& body = *static_cast<Body*>(target);
    const size_t bytes = size * count;
    // Subtracting from the limit avoids a sum that could overflow, and the difference cannot wrap
    // because this test keeps the frame within the limit.
    if (bytes > sasl::kMaxFrameBytes - body.frame.size()) {
        body.tooLarge = true;
        return 0;  // ends the transfer
    }
    body.frame.insert(body.frame.end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + bytes);
    return bytes;
}

size_t HttpTransport::takeHeader(char* data, size_t size, size_t count, void* transport) {
    const size_t bytes = size * count;
    // libcurl passes one header line per call, not null-terminated. A later status line replaces
    // an earlier one, so after a proxy's answer the server's remains. "HTTP/1.1 200 OK" arrives as
    // 17 bytes with its line end and is kept as 15.
    if (bytes > 5 && std::char_traits<char>::compare(data, "HTTP/", 5) == 0) {
        std::string& line = static_cast<HttpTransport*>(transport)->statusLine_;
        line.assign(data, bytes);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    }
    // Anything other than the full count would make libcurl abort the transfer.
    return bytes;
}

int HttpTransport::checkInterrupted(void* transport, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero result makes libcurl end the transfer, even while no data is moving.
    return static_cast<HttpTransport*>(transport)->interrupted_ ? 1 : 0;
}

curl_socket_t HttpTransport::openSocket(void* transport, curlsocktype, curl_sockaddr* address) {
    auto& self = *static_cast<HttpTransport*>(transport);
    const curl_socket_t socket = platform::openSocket(address->family, address->socktype, address->protocol);
    std::lock_guard<std::mutex> lock(self.socketLock_);
    // Recorded before libcurl connects it, so interrupt() can reach a connect in progress as well.
    self.socket_ = socket;
    return socket;
}

int HttpTransport::closeSocket(void* transport, curl_socket_t socket) {
    auto& self = *static_cast<HttpTransport*>(transport);
    std::lock_guard<std::mutex> lock(self.socketLock_);
    // Forgets the descriptor only if it is the recorded one: libcurl may close an older socket
    // after opening a newer one, which must stay reachable.
    if (self.socket_ == socket) self.socket_ = CURL_SOCKET_BAD;
    return platform::closeSocket(socket);
}

}  // namespace plexor::connection
