// The installer's profile through odbccp32, in UTF-16: there the profile is
// the registry (ODBC.INI under HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE, as the
// configuration mode says).
#include <windows.h>

#include <odbcinst.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/wide_text.h"

namespace plexor::platform {

namespace {

// Null stays null: for the profile functions it means "the whole section" or
// "remove the key".
struct WideArgument {
    std::wstring text;
    bool given;
    explicit WideArgument(const char* utf8)
        : text(utf8 != nullptr ? widen(utf8) : std::wstring()), given(utf8) {}
    const wchar_t* get() const { return given ? text.c_str() : nullptr; }
};

}  // namespace

int readProfileString(const char* section, const char* key, const char* defaultValue, char* buffer, int size,
                      const char* file) {
    if (buffer == nullptr || size <= 0) return 0;
    std::vector<wchar_t> wide(size_t(size), L'\0');
    int length = SQLGetPrivateProfileStringW(WideArgument(section).get(), WideArgument(key).get(),
                                             WideArgument(defaultValue).get(), wide.data(), size,
                                             WideArgument(file).get());
    std::string utf8 = length > 0 ? narrow(std::wstring(wide.data(), size_t(length))) : std::string();
    // A value longer than the buffer is cut, before a whole character.
    size_t kept = utf8.size();
    if (kept >= size_t(size)) {
        kept = size_t(size) - 1;
        while (kept > 0 && (static_cast<unsigned char>(utf8[kept]) & 0xC0) == 0x80) --kept;
    }
    utf8.copy(buffer, kept);
    buffer[kept] = '\0';
    return int(kept);
}

bool writeProfileString(const char* section, const char* key, const char* value, const char* file) {
    return SQLWritePrivateProfileStringW(WideArgument(section).get(), WideArgument(key).get(),
                                         WideArgument(value).get(), WideArgument(file).get()) != FALSE;
}

// The installer's own call for it (what a null key means to
// SQLWritePrivateProfileString differs between odbccp32s), checked by reading
// back: Wine 8's answers TRUE and keeps the data source.
bool removeProfileDataSource(const std::string& name) {
    if (!SQLRemoveDSNFromIniW(widen(name).c_str())) return false;
    char left[256] = {};
    bool listed = readProfileString(kDataSourceList, name.c_str(), "", left, sizeof left, kOdbcIni) > 0;
    bool keysLeft = readProfileString(name.c_str(), nullptr, "", left, sizeof left, kOdbcIni) > 0;
    return !listed && !keysLeft;
}

void postInstallerError(int code, const char* message) {
    SQLPostInstallerErrorW(DWORD(code), WideArgument(message).get());
}

}  // namespace plexor::platform
