/*
 * Decodes base64 text and runs one cpp-httplib server, plain or with TLS, on a thread of its own.
 * make() creates the server and hands it out so the caller can configure it, start() binds it and
 * returns once it listens, and stop() ends the loop, joins the thread and destroys the server.
 * start() works on the server make() left behind, so make() has to come first. The atomic ended_
 * flag lets start() give up waiting when the listening loop has already returned.
 */
#include "http_server.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <stdexcept>

namespace testserver {

std::optional<std::string> base64Decoded(const std::string& text) {
    std::string decoded(text.size() / 4 * 3 + 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&decoded[0]),
                                       reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (length < 0 || text.size() % 4 != 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as zero bytes: 8 characters ending in "==" give a length of
    // 6, and cutting the 2 padding bytes leaves 4.
    size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    decoded.resize(size_t(length) - padding);
    return decoded;
}

namespace {

// The certificate chain and key, or false when they cannot be used.
bool loadCertificate(SSL_CTX& context, const std::string& certFile, const std::string& keyFile,
                     const std::string& clientCaFile, bool tls12Only) {
    SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
    if (tls12Only) SSL_CTX_set_max_proto_version(&context, TLS1_2_VERSION);
    bool loaded = SSL_CTX_use_certificate_chain_file(&context, certFile.c_str()) == 1 &&
                  SSL_CTX_use_PrivateKey_file(&context, keyFile.c_str(), SSL_FILETYPE_PEM) == 1 &&
                  SSL_CTX_check_private_key(&context) == 1;
    if (loaded && !clientCaFile.empty()) {
        loaded = SSL_CTX_load_verify_locations(&context, clientCaFile.c_str(), nullptr) == 1;
        // Without the second flag a client that sends no certificate would still complete the
        // handshake.
        SSL_CTX_set_verify(&context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    }
    // OpenSSL keeps its error queue per thread; entries left by a failed load could be taken for
    // the error of a later TLS call.
    ERR_clear_error();
    return loaded;
}

}  // namespace

httplib::Server& HttpListenerThread::make(const std::string& tlsCertFile, const std::string& tlsKeyFile,
                                          const std::string& clientCaFile, bool tls12Only) {
    if (listener_.joinable()) throw std::logic_error("the HTTP listener is already running");
    if (tlsCertFile.empty() && tlsKeyFile.empty()) {
        server_ = std::make_unique<httplib::Server>();
        return *server_;
    }
    auto server = std::make_unique<httplib::SSLServer>(
        [&](SSL_CTX& context) { return loadCertificate(context, tlsCertFile, tlsKeyFile, clientCaFile, tls12Only); });
    if (!server->is_valid())
        throw std::runtime_error("cannot load the TLS certificate " + tlsCertFile + " and key " + tlsKeyFile);
    server_ = std::move(server);
    return *server_;
}

int HttpListenerThread::start(const std::string& host, int port, const char* what) {
    const std::string where = host + ":" + std::to_string(port);
    // Both ways of binding are brought to one result: the port in use, or a number that is not
    // positive on failure.
    const int bound = port == 0 ? server_->bind_to_any_port(host) : server_->bind_to_port(host, port) ? port : -1;
    if (bound <= 0) throw std::runtime_error(std::string("cannot bind the ") + what + " listener at " + where);
    listener_ = std::thread([this] {
        // A peer that hangs up while we write must not end the process; the
        // library's worker threads inherit this mask.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        server_->listen_after_bind();
        ended_ = true;
    });
    // stop() only reaches a server that is already listening.
    while (!server_->is_running() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void HttpListenerThread::stop() {
    // A joinable thread stands for a started listener, so a second stop(), or the destructor after
    // one, does nothing.
    if (!listener_.joinable()) return;
    server_->stop();
    listener_.join();
    server_.reset();
    ended_ = false;
}

}  // namespace testserver
