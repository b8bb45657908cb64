// libFuzzer target: a connection string as SQLDriverConnect takes it. The
// pairs it parses into are stored as settings the way a connect stores them;
// the completed string written back from those settings must parse again into
// the same settings (an application reconnects with it), and writing it into
// out buffers of every size that matters must stay within them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "connection/conn_string.h"
#include "driver/text.h"
#include "fuzz_check.h"

namespace {

using namespace plexor::connection;
using plexor::fuzz::check;

// The pairs' values in settings, as SQLDriverConnect stores them (the family
// keys, then each key's first pair); false where a value is refused.
bool store(const std::vector<ConnectionStringPair>& pairs, ConnectionSettings& settings) {
    std::string error;
    for (const ConnectionStringPair& pair : pairs) {
        const FamilyKey member = findKeyRule(pair.key) == nullptr ? familyKeyOf(pair.key) : FamilyKey();
        if (member.family != nullptr && !storeFamilyValue(settings, member, pair.value, error)) return false;
    }
    for (const KeyRule& rule : connectionKeys()) {
        const ConnectionStringPair* pair = findPair(pairs, rule);
        if (pair == nullptr) continue;
        if (storeSetting(settings, rule, pair->value.empty() ? nullptr : pair->value.c_str(), error) ==
            StoreResult::Invalid)
            return false;
    }
    return true;
}

std::string joined(const std::vector<std::string>& pairs) {
    std::string text;
    for (const std::string& pair : pairs) text += pair;
    return text;
}

// Each out buffer exactly as large as outMax units say
// (kMaxUtf8BytesPerWideUnit bytes a wide unit), so ASan sees a write past it.
void checkOutString(const std::vector<std::string>& completed, OutUnits units) {
    const size_t whole = completedLength(completed, units);
    for (size_t outMax : {size_t(1), whole / 2 + 1, whole, whole + 1}) {
        const size_t bytes = units == OutUnits::Bytes ? outMax : plexor::driver::kMaxUtf8BytesPerWideUnit * outMax;
        const auto out = std::make_unique<char[]>(bytes);
        const bool complete = writeCompletedString(out.get(), static_cast<int>(outMax), completed, units);
        check(complete == (outMax > whole), "the out string is complete exactly when it fits");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // SQLDriverConnect's own copy: the text ends at its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ConnectionStringPair> pairs;
    if (!parseConnectionString(text.c_str(), 0, pairs)) return 0;
    withoutSecrets(pairs);
    ConnectionSettings settings;
    if (!store(pairs, settings)) return 0;
    const std::vector<std::string> completed = completedPairs(settings);
    checkOutString(completed, OutUnits::Bytes);
    checkOutString(completed, OutUnits::Wide);

    const std::string again = joined(completed);
    std::vector<ConnectionStringPair> reread;
    check(parseConnectionString(again.c_str(), 0, reread), "the completed string parses");
    ConnectionSettings rereadSettings;
    check(store(reread, rereadSettings), "the completed string's values are taken");
    check(completedPairs(rereadSettings) == completed, "the completed string reconnects with the same settings");
    return 0;
}
