// Passwords are sealed with AES-256-GCM under a random key that lives in a
// file of the user's home folder, readable by its owner only. The stored text
// is the prefix, then base64 of nonce, ciphertext and tag.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/platform.h"
#include "platform/protect.h"

namespace plexor::platform {
namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 12;
constexpr size_t kTagBytes = 16;
constexpr const char* kKeyFileName = ".plexor-odbc.key";

// Key bytes, wiped when they go.
struct Key {
    unsigned char bytes[kKeyBytes];
    ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string keyFilePath() {
    std::string home = userProfileFolder();
    if (home.empty()) throw std::runtime_error("no home folder to keep the password key in");
    return home + "/" + kKeyFileName;
}

// A key file that others can read opens every password it protects, and one
// they can write lets them choose the key: either is refused, as ssh refuses
// a private key open to others, so that the owner notices and fixes it.
void refuseUnsafeKeyFile(int fd, const std::string& path) {
    struct stat info {};
    std::string problem;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        problem = " is not a regular file";
    } else if (info.st_uid != ::geteuid()) {
        problem = " belongs to another user";
    } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        problem = " is open to other users: allow its owner only (chmod 600 " + path + ")";
    } else {
        return;
    }
    ::close(fd);
    throw std::runtime_error("The password key file " + path + problem);
}

// False when there is no key file (or it does not hold a whole key).
bool readKey(const std::string& path, Key& key) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    refuseUnsafeKeyFile(fd, path);
    unsigned char extra;
    ssize_t got = ::read(fd, key.bytes, kKeyBytes);
    bool whole = got == ssize_t(kKeyBytes) && ::read(fd, &extra, 1) == 0;
    ::close(fd);
    return whole;
}

// Writes a new key beside the final name and links it into place, so two
// processes creating it at once agree on one key.
void createKey(const std::string& path, Key& key) {
    if (RAND_bytes(key.bytes, int(kKeyBytes)) != 1)
        throw std::runtime_error("no random bytes for the password key");
    std::string temporary = path + ".XXXXXX";
    int fd = ::mkstemp(&temporary[0]);
    if (fd < 0)
        throw std::runtime_error("cannot create the password key file " + path + ": " + std::strerror(errno));
    bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                   ::write(fd, key.bytes, kKeyBytes) == ssize_t(kKeyBytes) && ::fsync(fd) == 0;
    ::close(fd);
    int linked = written ? ::link(temporary.c_str(), path.c_str()) : -1;
    int linkError = errno;
    ::unlink(temporary.c_str());
    if (linked == 0) return;
    if (written && linkError == EEXIST && readKey(path, key)) return;
    throw std::runtime_error("cannot write the password key file " + path);
}

std::string base64Encode(const std::vector<unsigned char>& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), bytes.data(), int(bytes.size()));
    text.resize(size_t(length));
    return text;
}

bool base64Decode(const std::string& text, std::vector<unsigned char>& bytes) {
    if (text.empty() || text.size() % 4 != 0) return false;
    bytes.assign(text.size() / 4 * 3, 0);
    int length =
        EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    if (length < 0) return false;
    size_t padding = text[text.size() - 1] == '=' ? (text[text.size() - 2] == '=' ? 2 : 1) : 0;
    bytes.resize(size_t(length) - padding);
    return true;
}

const unsigned char* associatedData() { return reinterpret_cast<const unsigned char*>(kProtectedPrefix); }
int associatedDataLength() { return int(std::strlen(kProtectedPrefix)); }

}  // namespace

std::string protectSecret(const std::string& secret) {
    Key key;
    std::string path = keyFilePath();
    if (!readKey(path, key)) createKey(path, key);

    std::vector<unsigned char> sealed(kNonceBytes + secret.size() + kTagBytes);
    unsigned char* nonce = sealed.data();
    unsigned char* cipherText = nonce + kNonceBytes;
    if (RAND_bytes(nonce, int(kNonceBytes)) != 1)
        throw std::runtime_error("no random bytes for the password");
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    int finalLength = 0;
    bool sealedOk =
        context && EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes, nonce) == 1 &&
        EVP_EncryptUpdate(context.get(), nullptr, &length, associatedData(), associatedDataLength()) == 1 &&
        EVP_EncryptUpdate(context.get(), cipherText, &length,
                          reinterpret_cast<const unsigned char*>(secret.data()), int(secret.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), cipherText + length, &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, int(kTagBytes),
                            cipherText + secret.size()) == 1;
    if (!sealedOk) throw std::runtime_error("the password could not be protected");
    return kProtectedPrefix + base64Encode(sealed);
}

bool unprotectSecret(const std::string& stored, std::string& secret) {
    size_t prefixLength = std::strlen(kProtectedPrefix);
    if (stored.compare(0, prefixLength, kProtectedPrefix) != 0) {
        secret = stored;
        return true;
    }
    std::vector<unsigned char> sealed;
    if (!base64Decode(stored.substr(prefixLength), sealed) || sealed.size() < kNonceBytes + kTagBytes)
        return false;
    Key key;
    if (!readKey(keyFilePath(), key)) return false;

    size_t textLength = sealed.size() - kNonceBytes - kTagBytes;
    unsigned char* nonce = sealed.data();
    unsigned char* cipherText = nonce + kNonceBytes;
    unsigned char* tag = cipherText + textLength;
    std::vector<unsigned char> plain(textLength + 1);
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int length = 0;
    int finalLength = 0;
    bool opened =
        context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes, nonce) == 1 &&
        EVP_DecryptUpdate(context.get(), nullptr, &length, associatedData(), associatedDataLength()) == 1 &&
        EVP_DecryptUpdate(context.get(), plain.data(), &length, cipherText, int(textLength)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(kTagBytes), tag) == 1 &&
        EVP_DecryptFinal_ex(context.get(), plain.data() + length, &finalLength) == 1;
    if (opened) secret.assign(reinterpret_cast<const char*>(plain.data()), textLength);
    OPENSSL_cleanse(plain.data(), plain.size());
    return opened;
}

void wipeSecret(std::string& text) {
    wipeMemory(text.data(), text.size());
    text.clear();
}

void wipeMemory(void* data, size_t size) {
    if (size > 0) OPENSSL_cleanse(data, size);
}

}  // namespace plexor::platform
