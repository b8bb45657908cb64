// The endpoint lookup on cpp-httplib: one handler answers every path and
// method, so a wrong path, method or body gets the service's own JSON error.
#include <nlohmann/json.hpp>

#include <cctype>
#include <optional>
#include <string>

#include "rest_lookup.h"

#include "ascii_text.h"
#include "http_server.h"
#include "server_options.h"

namespace testserver {
namespace {

constexpr size_t kMaxBodyBytes = 64 * 1024;
// An idle or silent client is dropped after this long; it also bounds how
// long stop() waits for a client that connected and says nothing.
constexpr time_t kIdleSeconds = 1;

struct HttpAnswer {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
};

std::string errorBody(const std::string& message) { return nlohmann::json{{"error", message}}.dump(); }

HttpAnswer failure(int status, const std::string& message) {
    return {status, "application/json", errorBody(message)};
}

// "application/json; charset=utf-8" is application/json too.
bool isJsonMediaType(const std::string& value) {
    return lowerCase(trimmed(value.substr(0, value.find(';')), " \t")) == "application/json";
}

std::optional<std::string> percentDecoded(const std::string& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return decoded;
}

// "/warehouse_endpoint/ORG/DW" gives (ORG, DW). Read from the raw target, so
// an encoded "/" stays inside its segment.
std::optional<std::pair<std::string, std::string>> warehousePath(const std::string& target) {
    static const std::string prefix = "/warehouse_endpoint/";
    std::string path = target.substr(0, target.find('?'));
    if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string rest = path.substr(prefix.size());
    size_t slash = rest.find('/');
    if (slash == std::string::npos || rest.find('/', slash + 1) != std::string::npos) return std::nullopt;
    auto org = percentDecoded(rest.substr(0, slash));
    auto dw = percentDecoded(rest.substr(slash + 1));
    if (!org || !dw || org->empty() || dw->empty()) return std::nullopt;
    return std::make_pair(*org, *dw);
}

std::optional<std::string> headerFault(const httplib::Request& request) {
    if (!isJsonMediaType(request.get_header_value("Accept"))) return "Accept must be application/json";
    if (!isJsonMediaType(request.get_header_value("Content-Type")))
        return "Content-Type must be application/json";
    if (request.get_header_value("User-Agent") != "VendrelODBCDriver") return "unexpected User-Agent";
    return std::nullopt;
}

struct Credentials {
    std::string user;
    std::string password;
};

std::optional<Credentials> credentialsOf(const std::string& body) {
    nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    for (const char* key : {"username", "password", "encrypt"})
        if (!json.contains(key) || !json.at(key).is_string()) return std::nullopt;
    if (json.at("encrypt") != "plain") return std::nullopt;
    return Credentials{json.at("username").get<std::string>(), json.at("password").get<std::string>()};
}

const Warehouse* findWarehouse(const Catalog& catalog, const std::string& org, const std::string& dw) {
    for (const Warehouse& warehouse : catalog.warehouses)
        if (warehouse.org == org && warehouse.dw == dw) return &warehouse;
    return nullptr;
}

HttpAnswer endpointAnswer(const Warehouse& warehouse, const RestOptions& options) {
    if (warehouse.nonJson) return {200, "text/html", "<html><body>warehouse is waking up</body></html>"};
    std::string host = warehouse.host.empty() ? options.thriftHost : warehouse.host;
    std::string port = warehouse.port.empty() ? std::to_string(options.thriftPort) : warehouse.port;
    nlohmann::json body = {{"host", host}};
    body["port"] = warehouse.portAsNumber ? nlohmann::json(std::stoi(port)) : nlohmann::json(port);
    return {200, "application/json", body.dump()};
}

HttpAnswer answerLookup(const httplib::Request& request, const RestOptions& options, const Catalog& catalog) {
    auto path = warehousePath(request.target);
    if (!path) return failure(404, "no such endpoint");
    if (request.method != "POST") return failure(405, "use POST");
    if (auto fault = headerFault(request)) return failure(400, *fault);
    auto credentials = credentialsOf(request.body);
    if (!credentials)
        return failure(400, "the body must be {\"username\", \"password\", \"encrypt\": \"plain\"}");
    if (!loginAccepted(options.user, options.password, credentials->user, credentials->password))
        return failure(401, "invalid user name or password");
    const Warehouse* warehouse = findWarehouse(catalog, path->first, path->second);
    if (!warehouse) return failure(404, "unknown warehouse");
    return endpointAnswer(*warehouse, options);
}

}  // namespace

struct RestLookupServer::Impl {
    RestOptions options;
    std::shared_ptr<const Catalog> catalog;
    HttpListenerThread listener;

    void configure(httplib::Server& server);
};

void RestLookupServer::Impl::configure(httplib::Server& server) {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        HttpAnswer answer;
        try {
            answer = answerLookup(request, options, *catalog);
        } catch (const std::exception& e) {
            answer = failure(500, e.what());
        }
        response.status = answer.status;
        response.set_content(answer.body, answer.contentType.c_str());
    };
    const std::string anyPath = ".*";
    server.Get(anyPath, handler).Post(anyPath, handler).Put(anyPath, handler);
    server.Patch(anyPath, handler).Delete(anyPath, handler).Options(anyPath, handler);
    // Requests the library refuses itself (too large, malformed) still get a JSON error.
    server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        response.set_content(errorBody("refused with status " + std::to_string(response.status)),
                             "application/json");
    });
    server.set_keep_alive_max_count(1);  // one request per connection, answered with "Connection: close"
    server.set_keep_alive_timeout(kIdleSeconds);
    server.set_read_timeout(kIdleSeconds, 0);
    server.set_write_timeout(kIdleSeconds, 0);
    server.set_payload_max_length(kMaxBodyBytes);
}

RestLookupServer::RestLookupServer(RestOptions options, std::shared_ptr<const Catalog> catalog)
    : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    impl_->catalog = catalog ? std::move(catalog) : emptyCatalog();
}

RestLookupServer::~RestLookupServer() { stop(); }

int RestLookupServer::start() {
    impl_->configure(impl_->listener.make(impl_->options.tlsCertFile, impl_->options.tlsKeyFile));
    return impl_->listener.start(impl_->options.host, impl_->options.port, "REST");
}

void RestLookupServer::stop() { impl_->listener.stop(); }

}  // namespace testserver
