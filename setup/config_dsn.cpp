#include "setup/config_dsn.h"

#include <odbcinst.h>

#include <cctype>
#include <cstring>
#include <exception>

#include "connection/connection_keys.h"
#include "connection/dsn_profile.h"
#include "driver/log.h"
#include "platform/protect.h"
#include "setup/controls.h"
#include "setup/data_source_dialog.h"
#include "setup/field_rules.h"

namespace plexor::setup {
using connection::ConnectionKey;
using connection::DataSourceValues;
using namespace driver;

namespace {

using Attributes = std::map<std::string, std::string>;

struct WipedAttributes {
    Attributes entries;
    ~WipedAttributes() {
        for (auto& entry : entries) platform::wipeSecret(entry.second);
    }
};

std::string upperCase(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The attribute list as one line for the log, secrets left out.
std::string shownAttributes(const Attributes& attributes) {
    std::string shown;
    for (const auto& [key, value] : attributes) {
        const connection::KeyRule* rule = connection::findKeyRule(key);
        shown += key + "=" + (rule != nullptr && rule->hiddenFromLogs ? "***" : value) + ";";
    }
    return shown;
}

// The value of a key given by its name or synonym; null when not given.
const std::string* givenValue(const Attributes& attributes, const connection::KeyRule& rule) {
    for (const char* name : {rule.name, rule.synonym}) {
        if (name == nullptr) continue;
        auto found = attributes.find(name);
        if (found != attributes.end()) return &found->second;
    }
    return nullptr;
}

std::string dataSourceName(const Attributes& attributes) {
    auto found = attributes.find("DSN");
    return found != attributes.end() ? trimmed(found->second) : std::string();
}

// What the data source holds, with the dialog's defaults; only the defaults
// for a data source not named yet.
DataSourceValues storedValues(const std::string& dsn) {
    if (!dsn.empty()) return connection::readDataSourceValues(dsn);
    DataSourceValues values;
    for (const connection::KeyRule& rule : connection::connectionKeys()) values[rule.key] = rule.defaultValue;
    values[ConnectionKey::Port] = defaultPortFor(values[ConnectionKey::Server]);
    return values;
}

void overlay(DataSourceValues& values, const Attributes& attributes) {
    for (const connection::KeyRule& rule : connection::connectionKeys()) {
        if (const std::string* given = givenValue(attributes, rule)) values[rule.key] = trimmed(*given);
    }
}

// What a data source is saved with when no dialog asks: the attributes given,
// else what the data source holds already, else the defaults (no hint text
// for the server, the port of the address).
DataSourceValues headlessValues(const std::string& dsn, const Attributes& attributes) {
    DataSourceValues values = storedValues(dsn);
    const connection::KeyRule& server = connection::keyRule(ConnectionKey::Server);
    const connection::KeyRule& port = connection::keyRule(ConnectionKey::Port);
    if (dsn.empty() || !connection::profileHasValue(dsn, server.name)) values[ConnectionKey::Server].clear();
    overlay(values, attributes);
    if (givenValue(attributes, port) == nullptr && !connection::profileHasValue(dsn, port.name))
        values[ConnectionKey::Port] = defaultPortFor(values[ConnectionKey::Server]);
    return values;
}

bool saveWithoutDialog(const std::string& dsn, const Attributes& attributes, const std::string& driver) {
    DataSourceValues values = headlessValues(dsn, attributes);
    values.name = dsn;
    bool saved = false;
    if (const char* missing = firstMissingValue(values)) {
        connection::postInstallerError(
            dsn.empty() ? ODBC_ERROR_INVALID_DSN : ODBC_ERROR_INVALID_KEYWORD_VALUE, missing);
    } else {
        try {
            connection::editDataSource(dsn);
            connection::saveDataSource(values, driver.c_str());
            saved = true;
        } catch (const std::exception& error) {
            connection::postInstallerError(ODBC_ERROR_REQUEST_FAILED, error.what());
        }
    }
    wipeSecrets(values);
    return saved;
}

// The alert is for a caller with a window: one without may be a service or
// a script, which a modal box (Windows') would block; the installer error
// tells both.
bool refuseRemoval(bool hasWindow, int code, const char* alert, const char* error) {
    if (hasWindow) logAlert("%s", alert);
    connection::postInstallerError(code, error);
    return false;
}

bool removeDataSource(const std::string& dsn, bool hasWindow) {
    if (dsn.empty()) {
        return refuseRemoval(hasWindow, ODBC_ERROR_INVALID_DSN,
                             "The DSN name is not defined in the connection string!",
                             "The DSN name is not defined");
    }
    connection::assignCurrentDSN(dsn);
    if (connection::removeDataSource()) return true;
    return refuseRemoval(hasWindow, ODBC_ERROR_REMOVE_DSN_FAILED, "The DSN is not found, removal failed!",
                         "The DSN is not found, removal failed!");
}

bool configureWithDialog(const std::string& dsn, const Attributes& attributes, const std::string& driver,
                         bool& shown) {
    DataSourceValues initial = storedValues(dsn);
    overlay(initial, attributes);
    DataSourceDialog dialog(std::move(initial), driver);
    platform::DialogResult result = platform::runDialog(dataSourceDialogLayout(), dialog);
    shown = result != platform::DialogResult::CannotShow;
    if (result == platform::DialogResult::Ok) {
        logPrint(LOG_INFO, "ConfigDSN : User click OK button on DSN config");
        return true;
    }
    if (result == platform::DialogResult::Cancel) {
        logPrint(LOG_INFO, "ConfigDSN : User click Cancel button on DSN config");
        connection::postInstallerError(ODBC_ERROR_USER_CANCELED, "The user cancelled the configuration");
    }
    return false;
}

}  // namespace

Attributes parseAttributeList(const char* attributes) {
    Attributes parsed;
    for (const char* entry = attributes; entry != nullptr && *entry != '\0';
         entry += std::strlen(entry) + 1) {
        const char* equals = std::strchr(entry, '=');
        if (equals == nullptr) continue;
        parsed.emplace(upperCase(trimmed(std::string(entry, equals))), std::string(equals + 1));
    }
    return parsed;
}

namespace {

bool configure(bool hasWindow, int request, const char* driver, const char* attributes) {
    WipedAttributes given{parseAttributeList(attributes)};
    logPrint(LOG_DEBUG, "ConfigDSN %s is called %s, the fRequest is: %d", driver != nullptr ? driver : "",
                 shownAttributes(given.entries).c_str(), request);
    std::string dsn = dataSourceName(given.entries);
    // Data sources load the driver by the name it was registered and called
    // under, as unixODBC's own tools write them.
    const std::string driverName = driver != nullptr && *driver != '\0' ? driver : connection::kDriverName;
    switch (request) {
        case ODBC_REMOVE_DSN:
        case ODBC_REMOVE_SYS_DSN: return removeDataSource(dsn, hasWindow);
        case ODBC_ADD_DSN:
        case ODBC_CONFIG_DSN:
        case ODBC_ADD_SYS_DSN:
        case ODBC_CONFIG_SYS_DSN: break;
        default:
            connection::postInstallerError(ODBC_ERROR_INVALID_REQUEST_TYPE, "Unknown ConfigDSN request");
            return false;
    }
    if (hasWindow) {
        bool shown = false;
        bool configured = configureWithDialog(dsn, given.entries, driverName, shown);
        if (shown) return configured;
        logPrint(LOG_INFO, "ConfigDSN : no dialog can be shown, the attributes are used as given");
    }
    return saveWithoutDialog(dsn, given.entries, driverName);
}

}  // namespace

bool configDataSource(bool hasWindow, int request, const char* driver, const char* attributes) {
    try {
        return configure(hasWindow, request, driver, attributes);
    } catch (const std::exception& error) {
        connection::postInstallerError(ODBC_ERROR_GENERAL_ERR, error.what());
    } catch (...) {
        connection::postInstallerError(ODBC_ERROR_GENERAL_ERR, "unknown exception");
    }
    return false;
}

}  // namespace plexor::setup
