// Sockets, threads and memory on Windows: Winsock's sockets, no signals.
// winsock2.h before windows.h, which would bring the old winsock.h.
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <mutex>

#include "platform/platform.h"

namespace plexor::platform {

void startSockets() {
    // Winsock counts its users: the one start lasts as long as the process.
    static std::once_flag once;
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

Socket openSocket(int family, int type, int protocol) {
    return WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

int closeSocket(Socket socket) { return ::closesocket(socket); }

bool socketReadable(Socket socket, int waitMilliseconds) {
    WSAPOLLFD watched{};
    watched.fd = socket;
    watched.events = POLLRDNORM;
    return socket != kNoSocket && WSAPoll(&watched, 1, waitMilliseconds) > 0;
}

void shutdownSocket(Socket socket) {
    if (socket != kNoSocket) ::shutdown(socket, SD_BOTH);
}

std::vector<std::string> systemTrustedCertificates() {
    std::vector<std::string> certificates;
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (store == nullptr) return certificates;
    for (PCCERT_CONTEXT at = CertEnumCertificatesInStore(store, nullptr); at != nullptr;
         at = CertEnumCertificatesInStore(store, at))
        certificates.emplace_back(reinterpret_cast<const char*>(at->pbCertEncoded), at->cbCertEncoded);
    CertCloseStore(store, 0);
    return certificates;
}

// Windows commits a reserved page on its first write, with no call to do it
// sooner for many pages at once.
void prefaultPages(uint8_t*, size_t) {}

std::thread threadWithoutSignals(std::function<void()> body) { return std::thread(std::move(body)); }

int64_t processId() { return int64_t(GetCurrentProcessId()); }

}  // namespace plexor::platform
