#pragma once
// Server addresses: a plain host name, or "http(s)://dw-name.organisation-id.domain",
// which a REST lookup service at "rest.<domain>" resolves to the warehouse's
// host and port.
#include <chrono>
#include <string>
#include <utility>

#include "driver/handles.h"

namespace plexor::connection {

enum class AddressKind { PlainHost, Lookup, NoDwField, Malformed };

struct LookupAddress {
    bool https = false;
    std::string dwName;
    std::string organisationId;
    std::string domain;
};

// Splits server (already trimmed); address is filled only for Lookup.
AddressKind parseServerAddress(const std::string& server, LookupAddress& address);

// "http(s)://rest.<domain>:<port>", the scheme following the address the user typed.
std::string lookupBaseAddress(const LookupAddress& address, int port);

// "/warehouse_endpoint/<organisation id>/<dw-name>", each part percent-encoded.
std::string lookupPath(const LookupAddress& address);

// The JSON body of the lookup request, credentials escaped as JSON strings.
std::string lookupBody(const std::string& user, const std::string& password);

// How long a lookup may take, connecting included, when the caller sets no limit of its own.
constexpr std::chrono::milliseconds kDefaultLookupTimeout{30000};

struct LookupRequest {
    std::string baseAddress;
    std::string path;
    std::string user;
    std::string password;
    // Trusted certificates for an https lookup; empty: the system's trust store.
    std::string certPath;
    // The whole request, connecting included; zero: no limit.
    std::chrono::milliseconds timeout = kDefaultLookupTimeout;
};

// The warehouse (host, port) texts; throws on a failed request or answer.
std::pair<std::string, std::string> getOstrelDetails(const LookupRequest& request);

// Resolves conn's address when it needs a lookup (within the login timeout),
// then opens the session; false after telling the user why.
bool connectToServer(driver::Connection& conn);

}  // namespace plexor::connection
