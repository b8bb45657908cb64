#include "connection/reply_reader.h"

#include <system_error>

#include "platform/platform.h"

namespace plexor::connection {

std::exception_ptr failureOf(const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

ReplyReader::~ReplyReader() {
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return source == nullptr; });
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
}

bool ReplyReader::ready() {
    if (thread.joinable()) return true;
    try {
        thread = platform::threadWithoutSignals([this] { run(); });
    } catch (const std::system_error&) {
        // No thread: the reply is read when it is needed instead.
    }
    return thread.joinable();
}

void ReplyReader::start(Transport& from, ReplyAhead& into) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        source = &from;
        target = &into;
        failure = nullptr;
    }
    changed.notify_all();
}

void ReplyReader::finish() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [this] { return source == nullptr; });
    if (failure == nullptr) return;
    std::exception_ptr failed = failure;
    failure = nullptr;
    std::rethrow_exception(failed);
}

bool ReplyReader::endsWithin(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, wait, [this] { return source == nullptr; });
}

void ReplyReader::run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || source != nullptr; });
        if (source == nullptr) return;
        Transport& from = *source;
        ReplyAhead& into = *target;
        lock.unlock();
        std::exception_ptr failed;
        try {
            from.receive(into.replyFrame());
            into.arrived();
        } catch (...) {
            // Posted by the thread that takes the reply: this one touches no handle.
            failed = std::current_exception();
        }
        lock.lock();
        failure = failed;
        source = nullptr;
        target = nullptr;
        changed.notify_all();
    }
}

}  // namespace plexor::connection
