#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace plexor::platform {

bool makePrivateFolder(const std::string& path, bool& existed) {
    struct stat info {};
    existed = stat(path.c_str(), &info) == 0;
    if (existed || mkdir(path.c_str(), 0700) == 0) return true;
    // Made by another thread or process in between.
    existed = errno == EEXIST;
    return existed;
}

bool isFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

int openAppendFile(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

void appendToFile(int file, const char* text, size_t length) {
    ssize_t written;
    do {
        written = write(file, text, length);
    } while (written < 0 && errno == EINTR);
}

void closeFile(int file) { close(file); }

bool replaceFile(int file, int replacement) {
    int result;
    do {
        result = dup3(replacement, file, O_CLOEXEC);
    } while (result < 0 && errno == EINTR);
    close(replacement);
    return result == file;
}

std::tm localTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    return local;
}

}  // namespace plexor::platform
