#pragma once
// --record FILE: one JSON object per request, one per line, flushed at once,
// so a test can read what a client sent while the server still runs.
// Keys: "op" always; "session" and "operation" (handle UUIDs) when the
// request names them or, for OpenSession and ExecuteStatement, creates
// them; "user", "clientProtocol", "configuration" (OpenSession); "statement"
// (as received), "runAsync" (ExecuteStatement); "orientation", "maxRows",
// "fetchType" (FetchResults). Passwords are never written.
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace testserver {

// A line being put together; one that is not recorded (recording false)
// takes its values without writing them down.
class RecordLine {
  public:
    RecordLine(const std::string& operation, bool recording);
    RecordLine& add(const std::string& key, const std::string& value);
    RecordLine& add(const std::string& key, int64_t value);
    RecordLine& add(const std::string& key, bool value);
    RecordLine& add(const std::string& key, const std::map<std::string, std::string>& value);
    std::string text() const { return text_ + "}"; }

  private:
    const bool recording_;
    std::string text_;
};

class RequestRecorder {
  public:
    // An empty path records nothing. Throws std::runtime_error when the file cannot be opened.
    explicit RequestRecorder(const std::string& path);
    ~RequestRecorder();
    RequestRecorder(const RequestRecorder&) = delete;
    RequestRecorder& operator=(const RequestRecorder&) = delete;

    bool recording() const { return file_ != nullptr; }
    void write(const RecordLine& line);

  private:
    std::mutex mutex_;
    FILE* file_ = nullptr;
};

}  // namespace testserver
