#pragma once
// Connection strings ("KEY=value;..."), the settings they carry, and the
// completed string written back to the application.
#include <string>
#include <vector>

#include "connection/connection_keys.h"

namespace plexor::connection {

struct ConnectionStringPair {
    std::string key;
    std::string value;  // empty: the string gave no value
};

// False on a syntax error. length > 0 counts bytes; otherwise the text ends
// at its NUL.
bool parseConnectionString(const char* text, int length, std::vector<ConnectionStringPair>& pairs);

// The first pair whose key matches without regard to case; null when none.
const ConnectionStringPair* findPair(const std::vector<ConnectionStringPair>& pairs, const char* key);

// The first pair naming the key by its name or a synonym; null when none.
const ConnectionStringPair* findPair(const std::vector<ConnectionStringPair>& pairs, const KeyRule& rule);

// The pairs again as "KEY=value;" text for log lines and messages, every
// secret left out.
std::string withoutSecrets(const std::vector<ConnectionStringPair>& pairs);

// The completed connection string, one "KEY=value;" text per key that is set,
// values braced where they need it (the password always). It reconnects the
// way the settings say, so it is taken before the address is looked up.
std::vector<std::string> completedPairs(const ConnectionSettings& settings);

// How the application counts the out string: the narrow form in bytes, the
// wide form in SQLWCHAR units.
enum class OutUnits { Bytes, Wide };

// The length of the whole completed string in units.
size_t completedLength(const std::vector<std::string>& pairs, OutUnits units);

// Writes the completed pairs into out, as many as fit in outMax units with the
// terminator, in UTF-8 (so out holds kMaxUtf8BytesPerWideUnit * outMax bytes
// when counting wide units). False when it had to stop before a pair that did not fit.
bool writeCompletedString(char* out, int outMax, const std::vector<std::string>& pairs, OutUnits units);

}  // namespace plexor::connection
