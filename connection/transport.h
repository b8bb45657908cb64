#pragma once
// How requests reach the server and replies come back: one whole message
// each way. The statement layer reads replies only through this interface,
// into frame buffers it keeps, and decodes them where they lie.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

namespace plexor::connection {

// The one deadline a whole connect runs under (address lookup, TCP connect,
// TLS handshake, SASL, session), taken when the connect starts.
class ConnectDeadline {
  public:
    explicit ConnectDeadline(int32_t seconds);  // 0: no limit
    bool expired() const;
    // The time left for the next wait, at least 1 ms; 0 when there is no
    // limit (as libcurl and Thrift read 0).
    std::chrono::milliseconds remaining() const;
    int32_t seconds() const { return seconds_; }

  private:
    int32_t seconds_;
    std::chrono::steady_clock::time_point end_;
};

class Transport {
  public:
    virtual ~Transport() = default;

    // Connects and runs what comes before the first request (TLS, the SASL
    // exchange); every wait until startRequests() is bounded by deadline.
    virtual void open(const ConnectDeadline& deadline) = 0;
    // The connect is over: from now on each wait may last requestSeconds (0: no limit).
    virtual void startRequests(int32_t requestSeconds) = 0;
    // Sends one whole request message.
    virtual void send(const uint8_t* message, uint32_t length) = 0;
    // Whether sendTogether() can put several requests in one write: a transport
    // over one stream of bytes (a socket) can; over HTTP each request is a
    // POST of its own, and nothing is combined.
    virtual bool sendsTogether() const { return false; }
    // Sends whole request messages, those of first in order and then last,
    // in one write (only where sendsTogether()); their replies come in that order.
    virtual void sendTogether(const std::vector<std::vector<uint8_t>>& first, const std::vector<uint8_t>& last);
    // Reads the next whole reply into frame, resized to its length. The
    // frame's memory is kept and read over by the next reply into it.
    virtual void receive(std::vector<uint8_t>& frame) = 0;
    // Whether a reply has begun to arrive within wait.
    virtual bool replyWaiting(std::chrono::milliseconds wait) = 0;
    // From any thread: a send or receive in flight fails at once.
    virtual void interrupt() = 0;
    // Closes the connection to the server; the transport is dead from then on.
    virtual void close() = 0;

    // Whether the transport was closed, or failed in a way that leaves its
    // bytes out of step with the messages.
    bool dead() const { return dead_; }

  protected:
    void markDead() { dead_ = true; }

  private:
    std::atomic<bool> dead_{false};
};

}  // namespace plexor::connection
