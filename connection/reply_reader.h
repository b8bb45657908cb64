#pragma once
// A thread of the connection's own that reads one reply frame off the
// connection while the application works on the reply before it, so that the
// server never waits on a full socket and the copy of a large reply runs
// beside the conversion of the one before.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "connection/sasl_transport.h"

namespace plexor::connection {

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
    // What the thread does with a frame once it has come, on that thread:
    // its throw is the read's failure.
    using AfterRead = void (*)(void* context);

    // Hands the thread the read of the next frame of source into frame,
    // followed by afterRead(context) (after ready() said true, with no read
    // in flight). Until finish() returns, nothing else may touch source,
    // frame, what afterRead touches or the transport under source.
    void start(sasl::FrameReader& source, std::vector<uint8_t>& frame, AfterRead afterRead, void* context);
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
    sasl::FrameReader* source = nullptr;
    std::vector<uint8_t>* frame = nullptr;
    AfterRead afterRead = nullptr;
    void* context = nullptr;
    std::exception_ptr failure;
};

}  // namespace plexor::connection
