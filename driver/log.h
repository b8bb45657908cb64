#pragma once
// The per-process log file and the message boxes.
#include <cstdint>

namespace plexor::driver {

enum LogLevel : int { LOG_DEBUG = 0, LOG_INFO = 1, LOG_WARN = 2, LOG_ERROR = 3, LOG_FATAL = 4 };

void logStart();
void logPrint(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A FATAL line, then the message box; returns the box's result.
int logAlert(const char* format, ...) __attribute__((format(printf, 1, 2)));
int showMessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The lowest level written; 1 at load, 0 with a debug marker or a DSN's DEBUG value.
void setLogThreshold(int level);
int currentLogThreshold();
bool logEnabled(int level);

// Bounds the log: a file that reaches maxBytes is followed by a new one, and
// the oldest files of the folder beyond files are removed (now, and at each
// new file). LOGMAXSIZE and LOGMAXFILES of a connect set them for the process.
void setLogLimits(int64_t maxBytes, int files);

// Closes the log file and restores the load-time state (no file, threshold 1).
// Run when the library is unloaded, so a Driver Manager that loads and unloads
// the driver repeatedly does not collect open descriptors; tests use it to
// start the log again under another home folder.
void logClose();

}  // namespace plexor::driver
