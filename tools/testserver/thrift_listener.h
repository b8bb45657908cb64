#pragma once
// The TCLIService listener: plain TCP or TLS, one thread per connection,
// each connection starting with the SASL negotiation unless the server runs
// without SASL.
#include <thrift/transport/TServerSocket.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "cli_service.h"
#include "sasl_negotiation.h"

namespace testserver {

class ThriftListener {
  public:
    explicit ThriftListener(ServerContext& server);
    ~ThriftListener();
    ThriftListener(const ThriftListener&) = delete;
    ThriftListener& operator=(const ThriftListener&) = delete;

    // Binds and starts accepting; returns the bound port. Throws on failure.
    int start();
    // Stops accepting, ends every connection and waits for their threads.
    void stop();

  private:
    struct Connection {
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void acceptLoop();
    void serve(std::shared_ptr<apache::thrift::transport::TTransport> socket);
    // Answers TCLIService calls until the connection ends; login: the SASL
    // login the calls follow, null without SASL.
    void serveCalls(std::shared_ptr<apache::thrift::transport::TTransport> socket,
                    ConnectionState& connection, SaslLogin* login);
    void joinFinished();

    ServerContext& server_;
    std::shared_ptr<apache::thrift::transport::TServerSocket> socket_;
    std::thread acceptor_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::list<Connection> connections_;
};

}  // namespace testserver
