// The log's files through the C runtime's descriptors, with UTF-16 paths.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/windows/wide_text.h"

namespace plexor::platform {

bool makePrivateFolder(const std::string& path, bool& existed) {
    existed = false;
    if (CreateDirectoryW(widen(path).c_str(), nullptr)) return true;
    existed = GetLastError() == ERROR_ALREADY_EXISTS;
    return existed;
}

bool isFile(const std::string& path) {
    DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int openAppendFile(const std::string& path) {
    return _wopen(widen(path).c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

void appendToFile(int file, const char* text, size_t length) { _write(file, text, unsigned(length)); }

void closeFile(int file) { _close(file); }

bool replaceFile(int file, int replacement) {
    bool replaced = _dup2(replacement, file) == 0;
    _close(replacement);
    return replaced;
}

std::tm localTime(std::time_t when) {
    std::tm local{};
    localtime_s(&local, &when);
    return local;
}

}  // namespace plexor::platform
