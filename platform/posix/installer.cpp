// The installer library, bound on first use with dlopen: the driver never
// links the Driver Manager's libraries, whose exported names are its own.
#include <dlfcn.h>
#include <string.h>

#include <string>

#include "platform/platform.h"

namespace plexor::platform {

namespace {

// The installer library of the Driver Manager this build is for, named by the
// build: libodbcinst.so.2 (unixODBC) or libiodbcinst.so.2 (iODBC).
constexpr const char* kInstallerLibrary = PLEXOR_INSTALLER_LIBRARY;

using GetProfileString = int (*)(const char*, const char*, const char*, char*, int, const char*);
using WriteProfileString = int (*)(const char*, const char*, const char*, const char*);
using PostInstallerError = short (*)(unsigned int, const char*);

struct InstallerLibrary {
    GetProfileString get = nullptr;
    WriteProfileString write = nullptr;
    PostInstallerError post = nullptr;
};

const InstallerLibrary& installer() {
    static const InstallerLibrary library = [] {
        InstallerLibrary found;
        void* handle = dlopen(kInstallerLibrary, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const std::string text = std::string("The ODBC installer library ") + kInstallerLibrary + " cannot be loaded";
            messageBox("Korvane Plexor", text.c_str());
            return found;
        }
        found.get = reinterpret_cast<GetProfileString>(dlsym(handle, "SQLGetPrivateProfileString"));
        found.write = reinterpret_cast<WriteProfileString>(dlsym(handle, "SQLWritePrivateProfileString"));
        found.post = reinterpret_cast<PostInstallerError>(dlsym(handle, "SQLPostInstallerError"));
        if (found.get == nullptr || found.write == nullptr) {
            messageBox("Korvane Plexor", "The ODBC installer library has no profile functions");
        }
        return found;
    }();
    return library;
}

}  // namespace

int readProfileString(const char* section, const char* key, const char* defaultValue, char* buffer, int size,
                      const char* file) {
    const InstallerLibrary& library = installer();
    if (library.get == nullptr) {
        if (buffer != nullptr && size > 0) *buffer = '\0';
        return 0;
    }
    return library.get(section, key, defaultValue, buffer, size, file);
}

bool writeProfileString(const char* section, const char* key, const char* value, const char* file) {
    const InstallerLibrary& library = installer();
    return library.write != nullptr && library.write(section, key, value, file) != 0;
}

bool removeProfileDataSource(const std::string& name) {
    // Both writes are made even when the first one fails.
    bool sectionRemoved = writeProfileString(name.c_str(), nullptr, nullptr, kOdbcIni);
    bool entryRemoved = writeProfileString(kDataSourceList, name.c_str(), nullptr, kOdbcIni);
    return sectionRemoved && entryRemoved;
}

void postInstallerError(int code, const char* message) {
    const InstallerLibrary& library = installer();
    if (library.post == nullptr) return;
#ifdef PLEXOR_INSTALLER_KEEPS_MESSAGE_POINTERS
    // iODBC's installer keeps the pointer, not the text, and reads it when the
    // application asks (SQLInstallerError): after ConfigDSN has returned and
    // iODBC has unloaded the driver. The text goes in a copy that outlives
    // both, never freed (one short text a refused ConfigDSN).
    message = strdup(message);
#endif
    library.post(static_cast<unsigned int>(code), message);
}

}  // namespace plexor::platform
