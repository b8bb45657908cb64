#include "session_registry.h"

#include <cstdio>
#include <random>

namespace testserver {

namespace {

std::string keyOf(const hive::THandleIdentifier& id) { return id.guid + id.secret; }

std::string randomBytes(size_t count) {
    static std::mutex mutex;
    static std::mt19937_64 generator{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    std::string bytes(count, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xff);
    return bytes;
}

}  // namespace

hive::THandleIdentifier newHandleIdentifier() {
    hive::THandleIdentifier id;
    id.guid = randomBytes(16);
    id.secret = randomBytes(16);
    return id;
}

std::string uuidOf(const hive::THandleIdentifier& id) {
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * id.guid.size() + 4);
    for (size_t i = 0; i < id.guid.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        const auto byte = static_cast<unsigned char>(id.guid[i]);
        text += kHex[byte >> 4];
        text += kHex[byte & 0xf];
    }
    return text;
}

Session::Session(hive::THandleIdentifier id, hive::TProtocolVersion::type protocol, sqlite3* db)
    : id_(std::move(id)), protocol_(protocol), db_(db) {}

Session::~Session() { sqlite3_close_v2(db_); }

void SessionRegistry::addSession(std::shared_ptr<Session> session) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_[keyOf(session->id())] = std::move(session);
}

std::shared_ptr<Session> SessionRegistry::session(const hive::THandleIdentifier& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = sessions_.find(keyOf(id));
    return found == sessions_.end() ? nullptr : found->second;
}

bool SessionRegistry::closeSession(const hive::THandleIdentifier& id) {
    std::vector<std::shared_ptr<Operation>> closing;  // released outside the lock: their workers are joined
    std::shared_ptr<Session> session;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string key = keyOf(id);
        auto found = sessions_.find(key);
        if (found == sessions_.end()) return false;
        session = std::move(found->second);
        sessions_.erase(found);
        for (auto it = operations_.begin(); it != operations_.end();) {
            if (it->second.sessionKey == key) {
                closing.push_back(std::move(it->second.operation));
                it = operations_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& operation : closing) operation->cancel();
    return true;
}

void SessionRegistry::addOperation(const hive::THandleIdentifier& session,
                                   std::shared_ptr<Operation> operation) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string key = keyOf(operation->id());
    operations_[key] = {keyOf(session), std::move(operation)};
}

std::shared_ptr<Operation> SessionRegistry::operation(const hive::THandleIdentifier& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = operations_.find(keyOf(id));
    return found == operations_.end() ? nullptr : found->second.operation;
}

bool SessionRegistry::closeOperation(const hive::THandleIdentifier& id) {
    std::shared_ptr<Operation> closing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = operations_.find(keyOf(id));
        if (found == operations_.end()) return false;
        closing = std::move(found->second.operation);
        operations_.erase(found);
    }
    closing->cancel();
    return true;
}

}  // namespace testserver
