#include "setup/connection_dialog.h"

#include "connection/connection_keys.h"
#include "connection/endpoint_lookup.h"
#include "driver/log.h"
#include "platform/protect.h"
#include "setup/controls.h"
#include "setup/field_rules.h"

namespace plexor::setup {
using connection::ConnectionKey;
using connection::keyRule;
using platform::ControlEvent;
using platform::DialogView;
using namespace driver;

namespace {

// The DEBUG lines naming the values the dialog hands back (none for the secrets).
// Kept on purpose: the lines name the routine that wrote them in earlier
// releases (GetDataFromDlgDSNCfg1); users and support scripts grep existing
// logs for them.
struct FieldLogLine {
    ConnectionKey key;
    const char* logLine;
};
constexpr FieldLogLine kFieldLogLines[] = {
    {ConnectionKey::Server, "GetDataFromDlgDSNCfg1, server : %s"},
    {ConnectionKey::Port, "GetDataFromDlgDSNCfg1, port : %s"},
    {ConnectionKey::User, "GetDataFromDlgDSNCfg1, user : %s"},
    {ConnectionKey::Tls, "GetDataFromDlgDSNCfg1, ssl : %s"},
};

const char* logLineOf(ConnectionKey key) {
    for (const FieldLogLine& line : kFieldLogLines) {
        if (line.key == key) return line.logLine;
    }
    return nullptr;
}

// Kept on purpose, as the lines above: the prompt's fields the settings left empty.
const char* emptyFieldLogLine(ConnectionKey key) {
    switch (key) {
        case ConnectionKey::Server: return "PutDataToDlgDSNCfg1 - empty server field";
        case ConnectionKey::Port: return "PutDataToDlgDSNCfg1 - set default port";
        case ConnectionKey::User: return "PutDataToDlgDSNCfg1 - empty user name field";
        case ConnectionKey::Password: return "PutDataToDlgDSNCfg1 - empty password field";
        default: return nullptr;
    }
}

constexpr const char* kConnectedNote = "Connected: OK uses this connection.";

}  // namespace

void ConnectionDialog::initialise(DialogView& view) {
    const connection::ConnectionSettings& props = conn_.settings;
    logPrint(LOG_DEBUG, "PutDataToDlgDSNCfg1 - server : %s", props.server != nullptr ? props.server : "");
    for (const FieldControl& field : kFieldControls) {
        std::string value = connection::settingText(props, keyRule(field.key));
        const char* emptyLine = emptyFieldLogLine(field.key);
        if (emptyLine != nullptr && (value.empty() || value == "0")) logPrint(LOG_DEBUG, "%s", emptyLine);
        // A port the settings lack is the default of the address.
        if (field.key == ConnectionKey::Port && props.port == 0)
            value = defaultPortFor(props.server != nullptr ? props.server : "");
        showValue(view, field.key, value);
        platform::wipeSecret(value);
    }
    rules_.start(view);
}

bool ConnectionDialog::storeFields(DialogView& view) {
    logPrint(LOG_DEBUG, "GetDataFromDlgDSNCfg1");
    connection::ConnectionSettings& props = conn_.settings;
    for (const FieldControl& field : kFieldControls) {
        const connection::KeyRule& rule = keyRule(field.key);
        std::string value = shownValue(view, field.key);
        // An empty port keeps the port the settings hold.
        if (rule.kind == connection::KeyKind::Port && value.empty()) value = connection::settingText(props, rule);
        if (const char* logLine = logLineOf(field.key)) logPrint(LOG_DEBUG, logLine, value.c_str());
        std::string error;
        connection::StoreResult stored = connection::storeSetting(props, rule, value.c_str(), error);
        platform::wipeSecret(value);
        // An empty field has been reported by the store; a value it cannot take is reported here.
        if (stored == connection::StoreResult::Invalid) showMessageBox("%s", error.c_str());
        if (stored != connection::StoreResult::Stored) return false;
    }
    return true;
}

void ConnectionDialog::connectClicked(DialogView& view) {
    logPrint(LOG_DEBUG, "Ping clicked");
    // A failed attempt has told the user why in one box.
    connected_ = storeFields(view) && connection::connectToServer(conn_);
    view.enable(control::kOk, connected_);
    view.setText(control::kStatus, connected_ ? kConnectedNote : kConnectFailedNote);
}

void ConnectionDialog::okClicked(DialogView& view) {
    // The completed string carries the address and port as typed, not
    // the warehouse host and port a lookup put in their place, so that
    // it reconnects the same way.
    std::string error;
    for (ConnectionKey key : {ConnectionKey::Server, ConnectionKey::Port}) {
        connection::storeSetting(conn_.settings, keyRule(key), shownValue(view, key).c_str(), error);
    }
    view.close(platform::DialogResult::Ok);
}

void ConnectionDialog::command(DialogView& view, int id, ControlEvent event) {
    bool handled = rules_.apply(view, id, event);
    if (connected_ && changesSetting(id, event)) {
        connected_ = false;
        untestedByChange(view);
    }
    if (handled || event != ControlEvent::Clicked) return;
    switch (id) {
        case control::kConnect: connectClicked(view); return;
        case control::kOk: okClicked(view); return;
        case control::kCancel: view.close(platform::DialogResult::Cancel); return;
        default: return;
    }
}

platform::DialogResult promptForConnection(void* context) {
    ConnectionDialog dialog(*static_cast<Connection*>(context));
    return platform::runDialog(connectionDialogLayout(), dialog);
}

void registerDialogs() { platform::registerDialog(platform::kConnectionDialog, &promptForConnection); }

}  // namespace plexor::setup
