#pragma once
// What both HTTP listeners of the test server (the REST lookup and the
// Thrift HTTP mode) share: a cpp-httplib server, TLS when a certificate and
// key are given, run on a listener thread of its own.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <httplib.h>

namespace testserver {

// The bytes of a base64 text (an Authorization header's); nullopt when it is none.
std::optional<std::string> base64Decoded(const std::string& text);

class HttpListenerThread {
  public:
    ~HttpListenerThread() { stop(); }

    // The server to configure before start(): HTTPS when both files are set.
    // Throws std::runtime_error when they cannot be loaded.
    // clientCaFile (may be empty): clients must show a certificate of that CA;
    // tls12Only: no TLS 1.3 is offered.
    httplib::Server& make(const std::string& tlsCertFile, const std::string& tlsKeyFile,
                          const std::string& clientCaFile = "", bool tls12Only = false);
    // Binds (port 0: a free one), starts listening and returns the bound port;
    // what is the listener called in errors ("REST", "HTTP").
    int start(const std::string& host, int port, const char* what);
    void stop();
    bool running() const { return listener_.joinable(); }

  private:
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    std::atomic<bool> ended_{false};
};

}  // namespace testserver
