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

// The settings the dialog hands back, in that order, with the DEBUG line
// naming each value (none for the password and the certificate file).
// Kept on purpose: the lines name the routine that wrote them in earlier
// releases (GetDataFromDlgDSNCfg1); users and support scripts grep existing
// logs for them.
struct PromptField {
    ConnectionKey key;
    const char* logLine;
};
constexpr PromptField kPromptFields[] = {
    {ConnectionKey::Server, "GetDataFromDlgDSNCfg1, server : %s"},
    {ConnectionKey::Port, "GetDataFromDlgDSNCfg1, port : %s"},
    {ConnectionKey::User, "GetDataFromDlgDSNCfg1, user : %s"},
    {ConnectionKey::Password, nullptr},
    {ConnectionKey::Tls, "GetDataFromDlgDSNCfg1, ssl : %s"},
    {ConnectionKey::CertificateFile, nullptr},
};

const char* textOrEmpty(const char* text) { return text != nullptr ? text : ""; }

void putText(DialogView& view, ConnectionKey key, const char* text, const char* emptyLogLine) {
    if (*textOrEmpty(text) == '\0') logPrint(LOG_DEBUG, "%s", emptyLogLine);
    view.setText(controlOf(key), textOrEmpty(text));
}

// An empty edit gives no value: the setting keeps what it held.
std::string fieldValue(DialogView& view, ConnectionKey key, const connection::ConnectionSettings& props) {
    const connection::KeyRule& rule = keyRule(key);
    if (rule.kind == connection::KeyKind::Switch) return view.isChecked(controlOf(key)) ? "1" : "0";
    std::string value = trimmed(view.text(controlOf(key)));
    if (rule.kind != connection::KeyKind::Port) return value;
    return value.empty() ? connection::settingText(props, rule) : portNumber(value);
}

}  // namespace

void ConnectionDialog::initialise(DialogView& view) {
    const connection::ConnectionSettings& props = conn_.settings;
    logPrint(LOG_DEBUG, "PutDataToDlgDSNCfg1 - server : %s", textOrEmpty(props.server));
    if (*textOrEmpty(props.server) == '\0') {
        logPrint(LOG_DEBUG, "PutDataToDlgDSNCfg1 - empty server field");
        view.setText(control::kServer, keyRule(ConnectionKey::Server).defaultValue);
    } else {
        view.setText(control::kServer, props.server);
    }
    if (props.port == 0) logPrint(LOG_DEBUG, "PutDataToDlgDSNCfg1 - set default port");
    view.setText(control::kPort, props.port == 0 ? "80" : std::to_string(props.port));
    putText(view, ConnectionKey::User, props.uid, "PutDataToDlgDSNCfg1 - empty user name field");
    putText(view, ConnectionKey::Password, props.pwd, "PutDataToDlgDSNCfg1 - empty password field");
    view.setChecked(control::kTls, props.ssl != 0);
    if (props.ssl != 0) view.setText(control::kCertificateFile, textOrEmpty(props.certPath));
    followTlsSwitch(view);
}

bool ConnectionDialog::storeFields(DialogView& view) {
    logPrint(LOG_DEBUG, "GetDataFromDlgDSNCfg1");
    connection::ConnectionSettings& props = conn_.settings;
    for (const PromptField& field : kPromptFields) {
        const connection::KeyRule& rule = keyRule(field.key);
        std::string value = fieldValue(view, field.key, props);
        if (field.logLine != nullptr) logPrint(LOG_DEBUG, field.logLine, value.c_str());
        std::string error;
        connection::StoreResult stored =
            connection::storeSetting(props, rule, value.empty() ? nullptr : value.c_str(), error);
        platform::wipeSecret(value);
        // An empty field has been reported by the store; a value it cannot take is reported here.
        if (stored == connection::StoreResult::Invalid) showMessageBox("%s", error.c_str());
        if (stored != connection::StoreResult::Stored) return false;
    }
    return true;
}

void ConnectionDialog::command(DialogView& view, int id, ControlEvent event) {
    if (applyFieldRule(view, id, event) || event != ControlEvent::Clicked) return;
    switch (id) {
        case control::kConnect:
            logPrint(LOG_DEBUG, "Ping clicked");
            // A failed attempt leaves OK as it was: an earlier success still counts.
            if (storeFields(view) && connection::connectToServer(conn_) == 0) view.enable(control::kOk, true);
            return;
        case control::kOk: {
            // The completed string carries the address and port as typed, not
            // the warehouse host and port a lookup put in their place, so that
            // it reconnects the same way.
            std::string error;
            connection::storeSetting(conn_.settings, keyRule(ConnectionKey::Server),
                                     trimmed(view.text(control::kServer)).c_str(), error);
            connection::storeSetting(conn_.settings, keyRule(ConnectionKey::Port),
                                     fieldValue(view, ConnectionKey::Port, conn_.settings).c_str(), error);
            view.close(platform::DialogResult::Ok);
            return;
        }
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
