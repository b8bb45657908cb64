// IP address text, with the socket library's own parser and printer: the
// same calls on POSIX and Windows, declared in different headers.
#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include "platform/platform.h"

namespace plexor::platform {

bool isIpAddress(const char* text) {
    unsigned char address[16];
    return inet_pton(AF_INET, text, address) == 1 || inet_pton(AF_INET6, text, address) == 1;
}

std::string ipAddressText(const unsigned char* bytes, size_t length) {
    if (length != 4 && length != 16) return {};
    char text[INET6_ADDRSTRLEN] = {};
    return inet_ntop(length == 4 ? AF_INET : AF_INET6, bytes, text, sizeof text) != nullptr ? text : "";
}

}  // namespace plexor::platform
