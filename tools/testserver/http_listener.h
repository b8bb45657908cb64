#pragma once
// HiveServer2's HTTP mode (--transport http): each TCLIService request is the
// body of a POST to the HTTP path, each reply the body of the answer. A
// request signs on with Basic authentication (the server's user and
// password), a bearer token (--http-token) or, with --sasl-mechanism GSSAPI,
// only a Kerberos SPNEGO token (Negotiate), or shows the cookie the server
// set when it last did; each cookie is one client's state, as a connection is
// in binary mode. --record notes how every request came and its headers but
// Authorization ("http" lines).
#include <memory>

#include "cli_service.h"

namespace testserver {

class HttpListener {
  public:
    explicit HttpListener(ServerContext& server);
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    // Binds and starts listening; returns the bound port. Throws on failure.
    int start();
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace testserver
