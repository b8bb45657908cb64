/*
 * Supplies the pieces of a libcurl request: an owned handle, header lines with base64 credentials,
 * transfer rules, and a test that tells TLS failures from other errors.
 */
#include "connection/curl_easy.h"

#include <openssl/evp.h>

#include <mutex>
#include <new>
#include <stdexcept>

namespace plexor::connection {

CurlHandle newCurlHandle() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CurlHandle curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw std::runtime_error("cannot start an HTTP request");
    return curl;
}

void appendBase64(std::string& line, const unsigned char* bytes, size_t length) {
    const size_t prefix = line.size();
    // Each started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock also writes a NUL: 4
    // bytes need 8 + 1. Its return value leaves out the NUL, so the last resize drops it.
    line.resize(prefix + 4 * ((length + 2) / 3) + 1);
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&line[prefix]), bytes, int(length));
    line.resize(prefix + size_t(written));
}

void appendHeader(CurlHeaders& headers, const char* line) {
    curl_slist* longer = curl_slist_append(headers.get(), line);
    // On failure the old list is untouched and headers still owns it.
    if (longer == nullptr) throw std::bad_alloc();
    (void)headers.release();
    // The longer list contains the old nodes, so without the release above, reset would free them
    // while in use.
    headers.reset(longer);
}

void configureRequestRules(CURL* curl, const char* certPath) {
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (certPath != nullptr && *certPath != '\0') {
        curl_easy_setopt(curl, CURLOPT_CAINFO, certPath);
        // Clears libcurl's default certificate directory, which would otherwise be trusted besides
        // certPath.
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
        // The chain must end at a root; an intermediate certificate in certPath is not enough.
        curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_PARTIALCHAIN));
    }
}

bool isTlsFailure(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR: return true;
        default: return false;
    }
}

}  // namespace plexor::connection
