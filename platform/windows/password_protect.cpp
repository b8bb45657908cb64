// Stored passwords protected with the Windows data-protection API for the
// current user, kept as base64 text after the prefix.
// windows.h first: the other Windows headers need its types.
#include <windows.h>

#include <wincrypt.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/protect.h"

namespace plexor::platform {
namespace {

std::string base64Encode(const BYTE* bytes, DWORD size) {
    DWORD length = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    if (!CryptBinaryToStringA(bytes, size, flags, nullptr, &length))
        throw std::runtime_error("base64 failed");
    std::string text(length, '\0');
    if (!CryptBinaryToStringA(bytes, size, flags, text.data(), &length))
        throw std::runtime_error("base64 failed");
    text.resize(length);
    return text;
}

bool base64Decode(const std::string& text, std::vector<BYTE>& bytes) {
    DWORD size = 0;
    if (!CryptStringToBinaryA(text.c_str(), DWORD(text.size()), CRYPT_STRING_BASE64, nullptr, &size, nullptr,
                              nullptr))
        return false;
    bytes.resize(size);
    return CryptStringToBinaryA(text.c_str(), DWORD(text.size()), CRYPT_STRING_BASE64, bytes.data(), &size,
                                nullptr, nullptr) != FALSE;
}

struct LocalBlob {
    DATA_BLOB blob{};
    ~LocalBlob() {
        if (blob.pbData != nullptr) {
            SecureZeroMemory(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }
};

}  // namespace

std::string protectSecret(const std::string& secret) {
    DATA_BLOB plain{DWORD(secret.size()), reinterpret_cast<BYTE*>(const_cast<char*>(secret.data()))};
    LocalBlob sealed;
    if (!CryptProtectData(&plain, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &sealed.blob))
        throw std::runtime_error("The password cannot be protected for this user");
    return std::string(kProtectedPrefix) + base64Encode(sealed.blob.pbData, sealed.blob.cbData);
}

bool unprotectSecret(const std::string& stored, std::string& secret) {
    const std::string prefix = kProtectedPrefix;
    if (stored.compare(0, prefix.size(), prefix) != 0) {
        secret = stored;
        return true;
    }
    std::vector<BYTE> bytes;
    if (!base64Decode(stored.substr(prefix.size()), bytes)) return false;
    DATA_BLOB sealed{DWORD(bytes.size()), bytes.data()};
    LocalBlob plain;
    if (!CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &plain.blob))
        return false;
    secret.assign(reinterpret_cast<const char*>(plain.blob.pbData), plain.blob.cbData);
    return true;
}

void wipeSecret(std::string& text) {
    wipeMemory(text.data(), text.size());
    text.clear();
}

void wipeMemory(void* data, size_t size) { SecureZeroMemory(data, size); }

}  // namespace plexor::platform
