#include "driver/log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "driver/version.h"
#include "platform/platform.h"

namespace plexor::driver {

namespace {

constexpr const char* kAlertCaption = "Sablen ODBC Says :";
constexpr const char* kMessageBoxCaption = "Vendrel ODBC Says:";
constexpr const char* kLevelTags[] = {"[DEBUG]", "[INFO ]", "[WARN ]", "[ERROR]", "[FATAL]"};
constexpr size_t kMessageMax = 4094;   // characters of one log message
constexpr size_t kBoxTextMax = 4095;   // characters of one box text
constexpr size_t kLineHeaderMax = 64;  // tag and time stamp

std::atomic<int> logDescriptor{-1};
std::atomic<int> logThreshold{LOG_INFO};

// The bounds of the log (LOGMAXSIZE, LOGMAXFILES) and the bytes in the file
// being written. A line that takes the file past its size opens the next one.
constexpr int64_t kDefaultMaxBytes = 20 * 1024 * 1024;
constexpr int kDefaultMaxFiles = 10;
std::atomic<int64_t> maxFileBytes{kDefaultMaxBytes};
std::atomic<int> maxFiles{kDefaultMaxFiles};
std::atomic<int64_t> fileBytes{0};
// Guards the folder and file names, and rotation and pruning.
std::mutex filesLock;
// The folder and the file being written. Made on first use: the log starts
// from the library's constructor, before the globals of this file would be.
struct LogPlace {
    std::string folder;
    std::string file;
};
LogPlace& logPlace() {
    static LogPlace place;
    return place;
}

std::string inLogFolder(const std::string& folder, const char* name) {
    return folder + platform::pathSeparator() + name;
}

// The log holds statement texts, so its folder is private to the user.
bool prepareLogFolder(std::string& folder) {
    std::string home = platform::userProfileFolder();
    if (home.empty()) {
        platform::debugOutput("Failed to creat log folder\n");
        return false;
    }
    folder = inLogFolder(home, "vendrel-logs");
    bool existed = false;
    if (!platform::makePrivateFolder(folder, existed)) {
        platform::debugOutput("Failed to creat log folder\n");
        return false;
    }
    if (existed) platform::debugOutput("Log folder already exist\n");
    return true;
}

void switchDebugOnByMarker(const std::string& folder) {
    if (platform::isFile(inLogFolder(folder, "debug")) ||
        platform::isFile(inLogFolder(folder, "debug.txt"))) {
        logThreshold.store(LOG_DEBUG);
        platform::debugOutput("Debug mode is on");
    }
}

// "odbc-2026-12-21-02-03-23.log"; a file taken in the same second again
// (a rotation) gets "_002", "_003" before the ".log", so that names still
// sort in the order the files were begun.
std::string logFileName(time_t now, int sequence) {
    tm local = platform::localTime(now);
    char stamp[48];
    size_t length = strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &local);
    if (sequence > 1) snprintf(stamp + length, sizeof stamp - length, "_%03d", sequence);
    return std::string("odbc-") + stamp + ".log";
}

namespace fs = std::filesystem;

bool isLogFileName(const std::string& name) {
    return name.size() > 9 && name.compare(0, 5, "odbc-") == 0 && name.compare(name.size() - 4, 4, ".log") == 0;
}

// Removes the oldest log files (by last change, then name) beyond maxFiles,
// never the one this process writes. Other processes' files count too: the
// folder is what grows.
void pruneLogFiles() {
    std::error_code error;
    struct Found {
        fs::file_time_type changed;
        fs::path path;
    };
    std::vector<Found> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::u8path(logPlace().folder), error)) {
        if (!entry.is_regular_file(error) || !isLogFileName(entry.path().filename().u8string())) continue;
        files.push_back({entry.last_write_time(error), entry.path()});
    }
    std::sort(files.begin(), files.end(), [](const Found& a, const Found& b) {
        return a.changed != b.changed ? a.changed < b.changed : a.path < b.path;
    });
    size_t keep = size_t(std::max(1, maxFiles.load()));
    for (size_t at = 0; at + keep < files.size(); ++at) {
        if (files[at].path.u8string() != logPlace().file) fs::remove(files[at].path, error);
    }
}

int64_t sizeOfFile(const std::string& path) {
    std::error_code error;
    uintmax_t size = fs::file_size(fs::u8path(path), error);
    return error ? 0 : int64_t(size);
}

// "Log start: Mon Dec 21 02:03:23 2026 (Plexor 2.4.3)" and an empty line: the
// time as ctime writes it, in English whatever the locale.
void writeStartLine(int fd, time_t now) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    tm local = platform::localTime(now);
    char line[96];
    int length =
        snprintf(line, sizeof line, "Log start: %s %s %2d %02d:%02d:%02d %d (Plexor " PLEXOR_VERSION ")\n\n",
                 kDays[local.tm_wday % 7], kMonths[local.tm_mon % 12], local.tm_mday, local.tm_hour,
                 local.tm_min, local.tm_sec, local.tm_year + 1900);
    if (length > 0) platform::appendToFile(fd, line, std::min(static_cast<size_t>(length), sizeof line - 1));
}

size_t formatLineHeader(int level, char* line) {
    auto now = std::chrono::system_clock::now();
    auto sinceEpoch = now.time_since_epoch();
    tm local = platform::localTime(std::chrono::system_clock::to_time_t(now));
    int millisecond =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
    const char* tag = level >= LOG_DEBUG && level <= LOG_FATAL ? kLevelTags[level] : "";
    int length =
        snprintf(line, kLineHeaderMax, "%s[%4d-%02d-%02d %02d:%02d:%02d.%03d]", tag, local.tm_year + 1900,
                 local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millisecond);
    return static_cast<size_t>(length);
}

// The next file of the log, once the current one is full: named by the time
// now (a sequence number when that name is taken), then the oldest files
// beyond the count are removed.
void rotateLogFile() {
    std::lock_guard<std::mutex> lock(filesLock);
    if (fileBytes.load() < maxFileBytes.load() || logDescriptor.load() == -1) return;  // rotated already
    time_t now = time(nullptr);
    std::string path;
    for (int sequence = 1; path.empty() || path == logPlace().file || platform::isFile(path); ++sequence)
        path = inLogFolder(logPlace().folder, logFileName(now, sequence).c_str());
    // Without a new file the current one goes on, rather than losing lines,
    // and the next try comes after another file's worth.
    fileBytes.store(0);
    int fd = platform::openAppendFile(path);
    if (fd == -1) return;
    writeStartLine(fd, now);
    // The descriptor keeps its number: a thread writing a line meanwhile
    // writes it into one file or the other, never into a closed descriptor.
    if (!platform::replaceFile(logDescriptor.load(), fd)) return;
    logPlace().file = path;
    fileBytes.store(sizeOfFile(path));
    pruneLogFiles();
}

// Writes the whole line with one write, so lines of different threads never
// interleave inside the file.
void writeLogLine(int level, const char* format, va_list args) {
    char line[kLineHeaderMax + kMessageMax + 2];
    size_t length = formatLineHeader(level, line);
    if (format != nullptr) {
        int message = vsnprintf(line + length, kMessageMax + 1, format, args);
        if (message > 0) length += std::min(static_cast<size_t>(message), kMessageMax);
    }
    line[length++] = '\n';
    int fd = logDescriptor.load();
    if (fd == -1) return;
    platform::appendToFile(fd, line, length);
    if (fileBytes.fetch_add(int64_t(length)) + int64_t(length) >= maxFileBytes.load()) rotateLogFile();
}

// The text is formatted once; the log line takes it verbatim, so a percent
// sign in it is never read as a format again.
int showBox(const char* caption, bool alert, const char* format, va_list args) {
    char text[kBoxTextMax + 1] = {};
    if (format != nullptr) vsnprintf(text, sizeof text, format, args);
    // Where boxes are no windows (POSIX) the log line is the box.
    logPrint(alert ? LOG_FATAL : LOG_WARN, "%s", text);
    return platform::messageBox(caption, text);
}

}  // namespace

void logStart() {
    platform::debugOutput("logStart is called\n");
    if (logDescriptor.load() != -1) return;
    platform::debugOutput("Try to init the log file\n");
    std::string folder;
    if (!prepareLogFolder(folder)) {
        showMessageBox("Log failed");
        return;
    }
    switchDebugOnByMarker(folder);
    platform::debugOutput("Try to open log file\n");
    time_t now = time(nullptr);
    std::string path = inLogFolder(folder, logFileName(now, 1).c_str());
    platform::debugOutput(path.c_str());
    int fd = platform::openAppendFile(path);
    platform::debugOutput("Finish to open log file\n");
    if (fd == -1) {
        platform::debugOutput("Open Log file failed.\n");
        showMessageBox("Log failed");
        return;
    }
    platform::debugOutput("Open Log file succeed, logs are written to log file now.\n");
    writeStartLine(fd, now);
    std::lock_guard<std::mutex> lock(filesLock);
    int expected = -1;
    if (!logDescriptor.compare_exchange_strong(expected, fd)) {
        platform::closeFile(fd);
        return;
    }
    logPlace().folder = folder;
    logPlace().file = path;
    // Processes that start in the same second share the file.
    fileBytes.store(sizeOfFile(path));
}

void setLogLimits(int64_t maxBytes, int files) {
    maxFileBytes.store(maxBytes);
    maxFiles.store(files);
    std::lock_guard<std::mutex> lock(filesLock);
    if (logDescriptor.load() != -1) pruneLogFiles();
}

void logClose() {
    std::lock_guard<std::mutex> lock(filesLock);
    int fd = logDescriptor.exchange(-1);
    if (fd != -1) platform::closeFile(fd);
    logThreshold.store(LOG_INFO);
    maxFileBytes.store(kDefaultMaxBytes);
    maxFiles.store(kDefaultMaxFiles);
}

bool logEnabled(int level) { return level >= logThreshold.load() && logDescriptor.load() != -1; }

void setLogThreshold(int level) { logThreshold.store(level); }

int currentLogThreshold() { return logThreshold.load(); }

void logPrint(int level, const char* format, ...) {
    if (!logEnabled(level)) return;
    va_list args;
    va_start(args, format);
    writeLogLine(level, format, args);
    va_end(args);
}

int logAlert(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int button = showBox(kAlertCaption, true, format, args);
    va_end(args);
    return button;
}

int showMessageBox(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int button = showBox(kMessageBoxCaption, false, format, args);
    va_end(args);
    return button;
}

}  // namespace plexor::driver
