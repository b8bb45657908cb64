#include "request_recorder.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace testserver {

namespace {

// JSON string literal of text (UTF-8 passes unchanged, control characters escaped).
std::string jsonQuoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

}  // namespace

RecordLine::RecordLine(const std::string& operation, bool recording)
    : recording_(recording), text_(recording ? "{\"op\":" + jsonQuoted(operation) : std::string()) {}

RecordLine& RecordLine::add(const std::string& key, const std::string& value) {
    if (!recording_) return *this;
    text_ += "," + jsonQuoted(key) + ":" + jsonQuoted(value);
    return *this;
}

RecordLine& RecordLine::add(const std::string& key, int64_t value) {
    if (!recording_) return *this;
    text_ += "," + jsonQuoted(key) + ":" + std::to_string(value);
    return *this;
}

RecordLine& RecordLine::add(const std::string& key, bool value) {
    if (!recording_) return *this;
    text_ += "," + jsonQuoted(key) + ":" + (value ? "true" : "false");
    return *this;
}

RecordLine& RecordLine::add(const std::string& key, const std::map<std::string, std::string>& value) {
    if (!recording_) return *this;
    text_ += "," + jsonQuoted(key) + ":{";
    bool first = true;
    for (const auto& [name, entry] : value) {
        text_ += (first ? "" : ",") + jsonQuoted(name) + ":" + jsonQuoted(entry);
        first = false;
    }
    text_ += "}";
    return *this;
}

RequestRecorder::RequestRecorder(const std::string& path) {
    if (path.empty()) return;
    file_ = std::fopen(path.c_str(), "a");
    if (!file_) throw std::runtime_error("cannot open the record file " + path + ": " + std::strerror(errno));
}

RequestRecorder::~RequestRecorder() {
    if (file_) std::fclose(file_);
}

void RequestRecorder::write(const RecordLine& line) {
    if (!file_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::fputs((line.text() + "\n").c_str(), file_);
    std::fflush(file_);
}

}  // namespace testserver
