#pragma once
// What every HTTP request of the driver shares (the endpoint lookup's and the
// HTTP transport's): libcurl set up once, handles and header lists that free
// themselves, and the rules a request goes by.
#include <curl/curl.h>

#include <memory>
#include <string>

namespace plexor::connection {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlHeaders = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// A new easy handle (libcurl initialised first, once a process); throws
// std::runtime_error when libcurl cannot make one.
CurlHandle newCurlHandle();

// Appends a header line; throws std::bad_alloc.
void appendHeader(CurlHeaders& headers, const char* line);

// Appends bytes in base64 to an Authorization line (Basic, Negotiate).
void appendBase64(std::string& line, const unsigned char* bytes, size_t length);

// HTTP/1.1 over http or https only, never a signal (the application owns
// them), and TLS peers checked, name and chain: against the certificates of
// certPath alone when it is set, else against the system's trusted store.
void configureRequestRules(CURL* curl, const char* certPath);

// Whether a transfer failed in the TLS handshake or its checks.
bool isTlsFailure(CURLcode code);

}  // namespace plexor::connection
