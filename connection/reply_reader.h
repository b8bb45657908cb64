#pragma once
// A thread of the connection's own that reads one reply frame off the
// connection while the application works on the reply before it, so that the
// server never waits on a full socket and the copy of a large reply runs
// beside the conversion of the one before.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "connection/transport.h"

namespace plexor::connection {

// Where a reply read ahead goes, and what becomes of it.
class ReplyAhead {
  public:
    virtual ~ReplyAhead() = default;
    // The buffer the reply is read into.
    virtual std::vector<uint8_t>& replyFrame() = 0;
    // On the reader's thread, once the reply is in replyFrame(): a throw is
    // the read's failure.
    virtual void arrived() = 0;
    // On the thread that takes the reply, with the request lock held: null,
    // or what reading it (or arrived()) threw.
    virtual void taken(std::exception_ptr failure) = 0;
};

// What step throws; null when it returns.
std::exception_ptr failureOf(const std::function<void()>& step);

class ReplyReader {
  public:
    ReplyReader() = default;
    // Waits for a read in flight, then ends the thread.
    ~ReplyReader();
    ReplyReader(const ReplyReader&) = delete;
    ReplyReader& operator=(const ReplyReader&) = delete;

    // Starts the thread if it is not running; false when it cannot be started
    // (then nothing may be handed to it).
    bool ready();
    // Hands the thread the read of the next reply of source into target
    // (after ready() said true, with no read in flight). Until finish()
    // returns, nothing else may touch source or target.
    void start(Transport& source, ReplyAhead& target);
    // Waits for the read to end; throws what it failed with.
    void finish();
    // Whether the read in flight (if any) ends within wait.
    bool endsWithin(std::chrono::milliseconds wait);

  private:
    void run();

    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    bool stopping = false;
    // The read handed over and not yet ended; source is null when none.
    Transport* source = nullptr;
    ReplyAhead* target = nullptr;
    std::exception_ptr failure;
};

}  // namespace plexor::connection
