#include "connection/driver_connect.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "connection/conn_string.h"
#include "connection/connect_failure.h"
#include "connection/dsn_profile.h"
#include "connection/dsn_settings.h"
#include "connection/endpoint_lookup.h"
#include "driver/connection_settings.h"
#include "driver/log.h"
#include "driver/text.h"
#include "platform/dialog.h"
#include "platform/protect.h"

namespace plexor::connection {
using namespace driver;

namespace {

// Sets what the string carries over what a data source gave, each key from
// its first pair; a key present with no value still counts as given. False
// after telling the user about a value that cannot be used.
bool applyString(Connection& conn, const std::vector<ConnectionStringPair>& pairs, GivenKeys& given) {
    for (const ConnectionStringPair& pair : pairs) {
        if (findKeyRule(pair.key) != nullptr) continue;
        const FamilyKey member = familyKeyOf(pair.key);
        if (member.family != nullptr) {
            if (!storeOrReport(conn, member, pair.value)) return false;
            continue;
        }
        // A misspelled key would otherwise leave its setting at the default unseen.
        logPrint(LOG_WARN, "SQLDriverConnect : unknown connection string key '%s' ignored", pair.key.c_str());
        postDiag(conn.diag, SqlState::InvalidConnectionStringAttribute, -1,
                 "Unknown connection string key '%s' ignored", pair.key.c_str());
    }
    for (const KeyRule& rule : connectionKeys()) {
        const ConnectionStringPair* pair = findPair(pairs, rule);
        if (pair == nullptr) continue;
        if (!storeOrReport(conn, rule, pair->value.empty() ? nullptr : pair->value.c_str())) return false;
        given.add(rule.key);
    }
    if (findPair(pairs, keyRule(ConnectionKey::Debug)) != nullptr) switchDebugLines(conn.settings);
    return true;
}

// Connection strings carry the password: their copies are wiped once used.
void wipePairValues(std::vector<ConnectionStringPair>& pairs) {
    for (ConnectionStringPair& pair : pairs) platform::wipeSecret(pair.value);
}

std::string withoutPassword(const char* text) {
    std::vector<ConnectionStringPair> pairs;
    parseConnectionString(text, 0, pairs);
    std::string shown = withoutSecrets(pairs);
    wipePairValues(pairs);
    return shown;
}

// Where the completed string goes: outMax and *length count units; text holds
// kMaxUtf8BytesPerWideUnit * outMax bytes when they are wide units.
struct OutString {
    char* text;
    int outMax;
    SQLSMALLINT* length;
    OutUnits units;
};

SQLRETURN writeOutString(Connection& conn, const std::vector<std::string>& completed, const OutString& out) {
    if (out.text == nullptr || out.outMax <= 0 || out.length == nullptr) {
        logPrint(LOG_DEBUG, "SQLDriverConnect : skip writing to the out put string");
        return SQL_SUCCESS;
    }
    bool complete = writeCompletedString(out.text, out.outMax, completed, out.units);
    // The whole string's length even when it was cut: the application sizes
    // its next buffer by it.
    *out.length = SQLSMALLINT(std::min<size_t>(completedLength(completed, out.units), SHRT_MAX));
    if (logEnabled(LOG_DEBUG)) {
        logPrint(LOG_DEBUG, "SQLDriverConnect : Out Conn Str is %s", withoutPassword(out.text).c_str());
    }
    if (complete) return SQL_SUCCESS;
    // A cut string is a warning the application can see: the Driver Manager
    // passes on records only with SQL_SUCCESS_WITH_INFO.
    postDiag(conn.diag, SqlState::StringTruncated, 1045, "Out connection string not complete");
    return SQL_SUCCESS_WITH_INFO;
}

// The wide form's out string, from what the narrow body wrote.
void widenOutString(const char* narrowOut, SQLWCHAR* out, int outMax, SQLSMALLINT* outLength,
                    SQLRETURN result) {
    logPrint(
        LOG_DEBUG,
        "SQLDriverConnectW : pcchConnStrOut null? %d, cchConnStrOutMax > 0 ? %d, szConnStrOut null? %d",
        outLength == nullptr, outMax > 0, out == nullptr);
    if (outMax > 0 && out != nullptr && outLength != nullptr) {
        // The body wrote at most outMax - 1 wide units' worth.
        widenInto(narrowOut, out, outMax);
        logPrint(LOG_DEBUG, "SQLDriverConnectW : (W)The Length of Out Conn Str is %d", int(*outLength));
    }
    logPrint(LOG_DEBUG, "SQLDriverConnectW - end, the ret code is %d", int(result));
}

// Asks the user for what the driver string left out. Where no dialog can be
// shown the connect fails, naming what was missing: without a window, with
// SQL_DRIVER_NOPROMPT (a script or a service waits for no person), or where
// no display can be reached.
// Kept on purpose: log lines and refusals here keep the wording of earlier
// releases, misspelling ("imcomplete") and old names ("Popup Driver Dialog,
// ghInstDLL", "pInConnStr") included; users and support scripts grep
// existing logs and diagnostics for them.
SQLRETURN promptForSettings(Connection& conn, SQLHWND window, const GivenKeys& given, SQLUSMALLINT completion) {
    logPrint(LOG_INFO, "SQLDriverConnect : Connection info imcomplete, prompt for input...");
    bool mayPrompt = window != nullptr && completion != SQL_DRIVER_NOPROMPT;
    logPrint(LOG_DEBUG, "Popup Driver Dialog, ghInstDLL : %d", 0);
    switch (mayPrompt ? platform::showModalDialog(platform::kConnectionDialog, &conn)
                      : platform::DialogResult::CannotShow) {
        case platform::DialogResult::Ok:
            logPrint(LOG_DEBUG, "Popup Driver Dialog, RET : IDOK");
            return SQL_SUCCESS;
        case platform::DialogResult::Cancel:
            logPrint(LOG_DEBUG, "Popup Driver Dialog, RET : IDCANCEL");
            return SQL_NO_DATA;
        case platform::DialogResult::CannotShow: break;
    }
    std::string missing = given.missing(conn.settings);
    logPrint(LOG_ERROR, "SQLDriverConnect : cannot prompt for the missing settings %s", missing.c_str());
    postDiag(conn.diag, SqlState::DialogFailed, -1,
             "The connection lacks %s, and no dialog can be shown to ask for them", missing.c_str());
    return SQL_ERROR;
}

// Settles what the keys leave out: nothing to do, the prompt (which
// connects by itself), or IM008 naming the missing keys where no prompt is
// allowed. SQL_NO_DATA when the user cancelled.
SQLRETURN completeSettings(Connection& conn, SQLHWND window, const GivenKeys& given, SQLUSMALLINT completion,
                           bool& connected) {
    if (given.firstMissing(conn.settings) == nullptr) return SQL_SUCCESS;
    SQLRETURN prompted = promptForSettings(conn, window, given, completion);
    connected = prompted == SQL_SUCCESS;
    return prompted;
}

// The settings for a connect by data source: the profile's, completed and
// overridden by the string, then by the prompt for what both leave out.
SQLRETURN settingsOfDataSource(Connection& conn, SQLHWND window, const std::vector<ConnectionStringPair>& pairs,
                               const std::string& dsn, SQLUSMALLINT completion, bool& connected) {
    logPrint(LOG_DEBUG, "SQLDriverConnect : The in str is a dsn string");
    // The name travels with this connect; currentDSN only tells the setup dialogs.
    assignCurrentDSN(dsn);
    GivenKeys given;
    std::vector<ConnectionKey> unreadable;
    if (!readDataSource(conn, dsn, given, unreadable) || !applyString(conn, pairs, given) ||
        refuseUnreadableSecrets(conn, dsn, unreadable, given))
        return SQL_ERROR;
    return completeSettings(conn, window, given, completion, connected);
}

// The settings for a connect by driver string, asking the user for what it
// leaves out. SQL_NO_DATA when the user cancelled; connected when the dialog
// made the connection.
SQLRETURN settingsOfDriverString(Connection& conn, SQLHWND window,
                                 const std::vector<ConnectionStringPair>& pairs, SQLUSMALLINT completion,
                                 bool& connected) {
    if (findPair(pairs, keyRule(ConnectionKey::Driver)) == nullptr) {
        postAlert(conn.diag, SqlState::GeneralError, 1045,
                  "Only DSN or driver connect is allowed, instead of %s", withoutSecrets(pairs).c_str());
        return SQL_ERROR;
    }
    logPrint(LOG_DEBUG, "SQLDriverConnect : The in str is a driver string");
    GivenKeys given;
    if (!applyString(conn, pairs, given)) return SQL_ERROR;
    return completeSettings(conn, window, given, completion, connected);
}

// The string itself is not shown: it may hold the password.
SQLRETURN refuseSyntax(Connection& conn) {
    logPrint(LOG_ERROR, "SQLDriverConnect : the in str is not a connection string");
    postDiag(conn.diag, SqlState::GeneralError, -1,
             "Invalid connection string syntax: an unclosed brace, text after a closing brace or a value "
             "without a key");
    return SQL_ERROR;
}

// A counted string may hold a NUL, which would end the text every later step
// reads (a password cut there fails the sign-on for a reason the user cannot
// see). The string itself is not shown.
SQLRETURN refuseNul(Connection& conn) {
    logPrint(LOG_ERROR, "SQLDriverConnect : the in str contains a NUL character");
    postDiag(conn.diag, SqlState::GeneralError, -1, "The connection string contains a NUL character");
    return SQL_ERROR;
}

// Connects by the data source or the driver string that pairs name. Every
// connect starts from no settings: nothing of an earlier one on this handle
// carries over.
SQLRETURN connectByPairs(Connection& conn, SQLHWND window, const std::vector<ConnectionStringPair>& pairs,
                         const OutString& out, SQLUSMALLINT completion) {
    // A current catalog the application set before connecting is the session's
    // database unless the keys name one.
    const std::string catalogSet = conn.settings.schema != nullptr ? conn.settings.schema : "";
    conn.settings.clear();
    if (!catalogSet.empty()) setTrimmedText(&conn.settings.schema, catalogSet.c_str());
    const ConnectionStringPair* dsn = findPair(pairs, keyRule(ConnectionKey::Dsn));
    bool connected = false;
    SQLRETURN settled = dsn != nullptr ? settingsOfDataSource(conn, window, pairs, dsn->value, completion, connected)
                                       : settingsOfDriverString(conn, window, pairs, completion, connected);
    if (settled != SQL_SUCCESS) return settled;
    applyLogLimits(conn.settings);
    // Taken before the connect: the address stays as the user typed it.
    std::vector<std::string> completed = completedPairs(conn.settings);
    SQLRETURN result =
        connected || connectToServer(conn) ? writeOutString(conn, completed, out) : SQL_ERROR;
    for (std::string& pair : completed) platform::wipeSecret(pair);
    return result;
}

SQLRETURN connectByString(Connection& conn, SQLHWND window, const char* in, int inLength, const OutString& out,
                          SQLUSMALLINT completion) {
    logPrint(LOG_INFO,
                 "SQLDriverConnect - start : The window handle is %d, the driver completion flag is %d",
                 int(reinterpret_cast<intptr_t>(window)), int(completion));
    if (in == nullptr) {
        postAlert(conn.diag, SqlState::NullPointer, -1, "SQLDriverConnect: pInConnStr is required");
        return SQL_ERROR;
    }
    if (out.text != nullptr && out.outMax > 0) *out.text = '\0';
    if (out.length != nullptr) *out.length = 0;

    logPrint(LOG_DEBUG, "SQLDriverConnect : Parsing the in str");
    std::string text = inLength > 0 ? std::string(in, size_t(inLength)) : std::string(in);
    std::vector<ConnectionStringPair> pairs;
    SQLRETURN result = text.find('\0') != std::string::npos ? refuseNul(conn)
                       : parseConnectionString(text.c_str(), 0, pairs)
                           ? connectByPairs(conn, window, pairs, out, completion)
                           : refuseSyntax(conn);
    platform::wipeSecret(text);
    wipePairValues(pairs);
    return result;
}

}  // namespace

SQLRETURN driverConnect(Connection& conn, SQLHWND window, const char* in, int inLength, char* out, int outMax,
                        SQLSMALLINT* outLength, SQLUSMALLINT completion) {
    return connectByString(conn, window, in, inLength, {out, outMax, outLength, OutUnits::Bytes}, completion);
}

SQLRETURN driverConnectW(Connection& conn, SQLHWND window, const SQLWCHAR* in, int inLength, SQLWCHAR* out,
                         int outMax, SQLSMALLINT* outLength, SQLUSMALLINT completion) {
    int inChars = in == nullptr ? 0 : inLength > 0 ? inLength : int(wideLength(in));
    logPrint(LOG_INFO, "SQLDriverConnectW - start, cchConnStrIn %d, cchConnStrOutMax %d, wcslen %d",
                 inLength, outMax, inChars);
    if (in == nullptr) {
        postAlert(conn.diag, SqlState::NullPointer, -1, "SQLDriverConnect: pInConnStr is required");
        return SQL_ERROR;
    }
    logPrint(LOG_DEBUG, "SQLDriverConnectW : The inStr Length is : %d", inChars + 1);
    if (out != nullptr && outMax > 0) *out = 0;
    // The input's own length is respected: a counted string need not end in NUL.
    std::string narrowIn = toUtf8(in, inChars);
    std::string narrowOut(kMaxUtf8BytesPerWideUnit * size_t(outMax > 0 ? outMax : 0) + 1, '\0');
    OutString narrow{out != nullptr ? &narrowOut[0] : nullptr, outMax, outLength, OutUnits::Wide};
    // Counted still: a NUL the wide string held is refused as in the narrow call.
    SQLRETURN result =
        connectByString(conn, window, narrowIn.c_str(), int(narrowIn.size()), narrow, completion);
    if (result != SQL_ERROR) widenOutString(narrowOut.c_str(), out, outMax, outLength, result);
    platform::wipeSecret(narrowIn);
    platform::wipeSecret(narrowOut);
    return result;
}

SQLRETURN connectByName(Connection& conn, const std::string& dsn, const std::string& user,
                        const std::string& password) {
    logPrint(LOG_INFO, "SQLConnect - start : data source %s", dsn.c_str());
    std::vector<ConnectionStringPair> pairs;
    pairs.reserve(3);
    pairs.push_back({"DSN", dsn});
    // What is left empty comes from the data source.
    if (!user.empty()) pairs.push_back({"UID", user});
    if (!password.empty()) pairs.push_back({"PWD", password});
    SQLRETURN result =
        connectByPairs(conn, nullptr, pairs, {nullptr, 0, nullptr, OutUnits::Bytes}, SQL_DRIVER_NOPROMPT);
    wipePairValues(pairs);
    return result;
}

}  // namespace plexor::connection
