#include "connection/endpoint_lookup.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "connection/connect_failure.h"
#include "connection/connection_builder.h"
#include "connection/curl_easy.h"
#include "connection/session.h"
#include "driver/connection_settings.h"
#include "driver/log.h"
#include "driver/text.h"
#include "platform/protect.h"

namespace plexor::connection {
using namespace driver;

namespace {

// A lookup answer is a few dozen bytes; anything near this is not one.
constexpr size_t kMaxAnswerBytes = 1 << 20;

const char* textOrEmpty(const char* text) { return text != nullptr ? text : ""; }

size_t schemeLength(const std::string& server) {
    for (const char* scheme : {"http://", "https://"}) {
        size_t length = std::char_traits<char>::length(scheme);
        if (server.compare(0, length, scheme) == 0 && server.find(scheme, length) == std::string::npos)
            return length;
    }
    return 0;
}

std::string percentEncoded(const std::string& segment) {
    std::unique_ptr<char, decltype(&curl_free)> encoded(
        curl_easy_escape(nullptr, segment.data(), static_cast<int>(segment.size())), curl_free);
    if (!encoded) throw std::bad_alloc();
    return encoded.get();
}

// The credential as a JSON string, written by the JSON library; the copy the
// library held is wiped before it is freed. Text that is not UTF-8 is refused
// without quoting any of it.
std::string jsonString(const std::string& text) {
    nlohmann::json value = text;
    std::string written;
    try {
        written = value.dump();
    } catch (const nlohmann::json::type_error&) {
        platform::wipeSecret(value.get_ref<std::string&>());
        throw std::runtime_error("the user name or password is not UTF-8 text");
    }
    platform::wipeSecret(value.get_ref<std::string&>());
    return written;
}

}  // namespace

AddressKind parseServerAddress(const std::string& server, LookupAddress& address) {
    size_t prefix = schemeLength(server);
    if (prefix == 0) return AddressKind::PlainHost;
    std::string rest = server.substr(prefix);
    size_t firstDot = rest.find('.');
    if (firstDot == std::string::npos) return AddressKind::Malformed;
    if (firstDot + 1 == rest.size()) return AddressKind::NoDwField;
    // The organisation id has at least one character, so a dot right after
    // the first one does not end it.
    size_t secondDot = rest.find('.', firstDot + 2);
    if (secondDot == std::string::npos || secondDot + 1 == rest.size()) return AddressKind::Malformed;
    address.https = prefix == 8;
    address.dwName = rest.substr(0, firstDot);
    address.organisationId = rest.substr(firstDot + 1, secondDot - firstDot - 1);
    address.domain = rest.substr(secondDot + 1);
    return AddressKind::Lookup;
}

std::string lookupBaseAddress(const LookupAddress& address, int port) {
    std::string base = (address.https ? "https://rest." : "http://rest.") + address.domain;
    std::string portSuffix = ":" + std::to_string(port);
    if (base.find(portSuffix) == std::string::npos) base += portSuffix;
    return base;
}

std::string lookupPath(const LookupAddress& address) {
    return "/warehouse_endpoint/" + percentEncoded(address.organisationId) + "/" +
           percentEncoded(address.dwName);
}

std::string lookupBody(const std::string& user, const std::string& password) {
    std::string quotedPassword = jsonString(password);
    std::string body;
    body.reserve(64 + 6 * user.size() + quotedPassword.size());  // one buffer: no stale copy when it grows
    body.append("{\"username\" : ").append(jsonString(user));
    body.append(",\n\"password\" : ").append(quotedPassword);
    body.append(",\n\"encrypt\" : \"plain\"}");
    platform::wipeSecret(quotedPassword);
    return body;
}

namespace {

struct Answer {
    std::string body;
    bool tooLarge = false;
};

size_t appendToAnswer(char* data, size_t size, size_t count, void* target) {
    Answer& answer = *static_cast<Answer*>(target);
    size_t bytes = size * count;
    if (answer.body.size() + bytes > kMaxAnswerBytes) {
        answer.tooLarge = true;
        return 0;  // ends the transfer
    }
    answer.body.append(data, bytes);
    return bytes;
}

CurlHeaders requestHeaders() {
    CurlHeaders headers(nullptr, curl_slist_free_all);
    // "Expect:" keeps libcurl from waiting for a "100 Continue" the service never sends.
    for (const char* line : {"Accept: application/json", "Content-Type: application/json",
                             "User-Agent: VendrelODBCDriver", "Expect:"})
        appendHeader(headers, line);
    return headers;
}

// Exactly the given address: no proxy from the environment, no redirect.
void configureTransfer(CURL* curl, const LookupRequest& request, const std::string& url) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    configureRequestRules(curl, request.certPath.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    long milliseconds = static_cast<long>(request.timeout.count());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, milliseconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, milliseconds);
}

std::string transferFailure(CURLcode code, const char* detail, const Answer& answer) {
    if (answer.tooLarge) return "the answer is larger than " + std::to_string(kMaxAnswerBytes) + " bytes";
    std::string text = curl_easy_strerror(code);
    if (*detail != '\0') text += std::string(": ") + detail;
    return isTlsFailure(code) ? "TLS handshake failed: " + text : text;
}

// application/json, with or without parameters such as a charset, and the
// other names JSON is served under.
bool isJsonContentType(const char* contentType) {
    if (contentType == nullptr) return false;
    std::string mediaType(contentType, std::strcspn(contentType, "; \t"));
    for (char& c : mediaType) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* json :
         {"application/json", "application/x-json", "text/json", "text/x-json", "text/javascript",
          "text/x-javascript", "application/javascript", "application/x-javascript"})
        if (mediaType == json) return true;
    return false;
}

// The (host, port) texts of a completed exchange; throws when the answer is not one.
std::pair<std::string, std::string> warehouseOf(CURL* curl, const Answer& answer) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        throw std::runtime_error("Getting D/W Connection Details, Invalid Response status code : " +
                                 std::to_string(status));
    }
    char* contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    if (!isJsonContentType(contentType))
        throw std::runtime_error("the answer's Content-Type is not JSON: " +
                                 std::string(textOrEmpty(contentType)));
    nlohmann::json warehouse = nlohmann::json::parse(answer.body);
    return {warehouse.at("host").get<std::string>(), warehouse.at("port").get<std::string>()};
}

}  // namespace

// Kept on purpose: the log lines of the lookup and of connectToServer name the
// routines that wrote them in earlier releases (getOstrelDetails after the
// vendor's Ostrel catalog service, connectToServer) and keep their spelling
// ("Dataware house"); users and support scripts grep existing logs for them.
std::pair<std::string, std::string> getOstrelDetails(const LookupRequest& request) {
    logPrint(LOG_DEBUG, "getOstrelDetails : endpoint : %s%s", request.baseAddress.c_str(),
                 request.path.c_str());
    CurlHandle curl = newCurlHandle();
    CurlHeaders headers = requestHeaders();
    char detail[CURL_ERROR_SIZE] = "";
    Answer answer;
    configureTransfer(curl.get(), request, request.baseAddress + request.path);
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, appendToAnswer);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer);

    std::string body = lookupBody(request.user, request.password);
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    CURLcode sent = curl_easy_perform(curl.get());
    platform::wipeSecret(body);
    if (sent != CURLE_OK) throw std::runtime_error(transferFailure(sent, detail, answer));
    return warehouseOf(curl.get(), answer);
}

namespace {

// Replaces conn's server and port by the warehouse the lookup service names
// for address; false after telling the user when the lookup fails.
bool resolveWarehouse(Connection& conn, const LookupAddress& address, std::chrono::milliseconds timeout) {
    ConnectionSettings& props = conn.settings;
    std::string lookupHost = "rest." + address.domain;
    logPrint(LOG_DEBUG, "connectToServer : connect to rest : %s:%d, dw: %s, orgId: %s",
                 lookupHost.c_str(), props.port, address.dwName.c_str(), address.organisationId.c_str());
    LookupRequest request{lookupBaseAddress(address, props.port),
                          lookupPath(address),
                          textOrEmpty(props.uid),
                          textOrEmpty(props.pwd),
                          textOrEmpty(props.certPath),
                          timeout};
    std::pair<std::string, std::string> warehouse;
    try {
        warehouse = getOstrelDetails(request);
    } catch (const std::exception& error) {
        platform::wipeSecret(request.password);
        logPrint(LOG_ERROR, "Can't connect to %s:%d", lookupHost.c_str(), props.port);
        logPrint(LOG_ERROR, "connectToServer : lookup failed : %s", error.what());
        reportConnectFailure(conn, "Can't connect to %s:%d", lookupHost.c_str(), props.port);
        return false;
    }
    platform::wipeSecret(request.password);
    setTrimmedText(&props.server, warehouse.first.c_str());
    props.port = std::atoi(warehouse.second.c_str());
    logPrint(LOG_DEBUG, "connectToServer: Dataware house : %s:%d", props.server, props.port);
    return true;
}

}  // namespace

bool connectToServer(Connection& conn) {
    logPrint(LOG_DEBUG, "connectToServer : start..");
    ConnectionSettings& props = conn.settings;
    if (props.server == nullptr) return false;
    LookupAddress address;
    AddressKind kind = parseServerAddress(props.server, address);
    if (kind != AddressKind::PlainHost)
        logPrint(LOG_DEBUG, "connectToServer, parse server : %s", props.server);
    if (kind == AddressKind::NoDwField) {
        logPrint(LOG_DEBUG, "server doesn't have dw field : %s", props.server);
        // Told like any failed connect: the dialog's Connect and the diagnostics say why.
        reportConnectFailure(conn, "The address %s names no warehouse: https://[dw name].[organisation id].domain",
                             props.server);
        return false;
    }
    if (kind == AddressKind::Malformed) {
        logPrint(LOG_DEBUG, "server is not formed properly  : %s", props.server);
        reportConnectFailure(conn, "The address %s is not formed properly: https://[dw name].[organisation id].domain",
                             props.server);
        return false;
    }
    bool lookup = kind == AddressKind::Lookup;
    if (lookup && props.ssl && !address.https) {
        // The lookup carries the password: with TLS asked for it never goes out in clear.
        reportConnectFailure(conn,
                             "SSL is on but the server address %s is not https://: its lookup would send the "
                             "password without TLS; use https://",
                             props.server);
        return false;
    }
    const ConnectDeadline deadline(loginTimeoutSeconds(conn));
    if (lookup && !resolveWarehouse(conn, address, deadline.remaining())) return false;
    setTrimmedText(&props.dwName, lookup ? address.dwName.c_str() : "default");

    std::string error;
    if (!buildConnection(conn, deadline, error, lookup ? address.organisationId.c_str() : nullptr)) {
        logPrint(LOG_ERROR, "Can't connect to %s:%d, msg : %s", textOrEmpty(props.server), props.port,
                     error.c_str());
        reportConnectFailure(conn, "Can't connect to %s:%d, error message : %s", textOrEmpty(props.server),
                             props.port, error.c_str());
        return false;
    }
    return true;
}

}  // namespace plexor::connection
