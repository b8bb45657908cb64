#pragma once
// Protection of stored passwords for the current user. A protected value is
// text that starts with kProtectedPrefix; anything else is a plain value.
#include <cstddef>
#include <string>
#include <utility>

namespace plexor::platform {

constexpr const char* kProtectedPrefix = "plexor-protected:v1:";

// The key lives in a file only its owner may read or write; both functions
// throw std::runtime_error, saying what is wrong, when the key file is open
// to other users or not the user's own, or when there is no home folder.

// The stored form of secret. Throws std::runtime_error when it cannot be made.
std::string protectSecret(const std::string& secret);

// The secret of a protected value. A value without the prefix is returned as
// it stands (written by another tool); false when a protected value cannot be
// opened with this user's key.
bool unprotectSecret(const std::string& stored, std::string& secret);

// Overwrites and empties text that held a secret, so that the secret does not
// stay behind in freed memory.
void wipeSecret(std::string& text);

// Overwrites size bytes at data in a way the compiler cannot leave out.
void wipeMemory(void* data, size_t size);

// A text that may hold a secret, wiped however its scope ends (an exception
// included).
struct WipedText {
    std::string text;
    explicit WipedText(std::string value) : text(std::move(value)) {}
    ~WipedText() { wipeSecret(text); }
    WipedText(const WipedText&) = delete;
    WipedText& operator=(const WipedText&) = delete;
};

}  // namespace plexor::platform
