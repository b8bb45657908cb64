#include "setup/data_source_dialog.h"

#include <exception>

#include "driver/log.h"
#include "platform/protect.h"
#include "setup/connection_test.h"
#include "setup/controls.h"
#include "setup/field_rules.h"

namespace plexor::setup {
using connection::ConnectionKey;
using connection::DataSourceValues;
using platform::ControlEvent;
using platform::DialogView;
using namespace driver;

namespace {

struct RequiredValue {
    ConnectionKey key;
    const char* message;
};
// In the order they are checked, after the name.
constexpr RequiredValue kRequiredValues[] = {
    {ConnectionKey::Server, "Server cannot be empty"},
    {ConnectionKey::User, "Username cannot be empty"},
    {ConnectionKey::Password, "Password cannot be empty"},
};

bool isOn(const std::string& switchValue) { return !switchValue.empty() && switchValue != "0"; }

// Wipes the password of values that leave scope.
struct WipedValues {
    DataSourceValues values;
    ~WipedValues() { platform::wipeSecret(values[ConnectionKey::Password]); }
};

}  // namespace

const char* firstMissingValue(const DataSourceValues& values) {
    if (values.name.empty()) return "DSN name cannot be empty";
    for (const RequiredValue& required : kRequiredValues) {
        if (values[required.key].empty()) return required.message;
    }
    if (isOn(values[ConnectionKey::Tls]) && values[ConnectionKey::CertificateFile].empty())
        return "Certificate path cannot be empty";
    return nullptr;
}

void DataSourceDialog::initialise(DialogView& view) {
    connection::editDataSource(initial_.name);
    view.setText(control::kDataSourceName, initial_.name);
    for (ConnectionKey key :
         {ConnectionKey::Server, ConnectionKey::Port, ConnectionKey::User, ConnectionKey::Password}) {
        view.setText(controlOf(key), initial_[key]);
    }
    bool tls = isOn(initial_[ConnectionKey::Tls]);
    view.setChecked(control::kTls, tls);
    // With TLS off the stored path is not shown.
    if (tls) view.setText(control::kCertificateFile, initial_[ConnectionKey::CertificateFile]);
    followTlsSwitch(view);
    view.setChecked(control::kDebug, isOn(initial_[ConnectionKey::Debug]));
    platform::wipeSecret(initial_[ConnectionKey::Password]);
}

void DataSourceDialog::command(DialogView& view, int id, ControlEvent event) {
    if (applyFieldRule(view, id, event) || event != ControlEvent::Clicked) return;
    switch (id) {
        case control::kConnect: connectClicked(view); return;
        case control::kOk: okClicked(view); return;
        case control::kCancel: view.close(platform::DialogResult::Cancel); return;
        default: return;
    }
}

// Kept on purpose: "RetriveDlgData" (so spelt) here and in connectClicked is
// the routine that wrote these log lines in earlier releases; users and
// support scripts grep existing logs for it.
bool DataSourceDialog::readFields(DialogView& view, DataSourceValues& values) {
    logPrint(LOG_DEBUG, "RetriveDlgData - start");
    // Keys the dialog does not show keep the values it started from.
    values = initial_;
    values.name = trimmed(view.text(control::kDataSourceName));
    for (ConnectionKey key : {ConnectionKey::Server, ConnectionKey::User, ConnectionKey::Password,
                              ConnectionKey::CertificateFile}) {
        values[key] = trimmed(view.text(controlOf(key)));
    }
    values[ConnectionKey::Port] = portNumber(trimmed(view.text(control::kPort)));
    values[ConnectionKey::Tls] = view.isChecked(control::kTls) ? "1" : "0";
    values[ConnectionKey::Debug] = view.isChecked(control::kDebug) ? "1" : "0";
    const char* missing = firstMissingValue(values);
    if (missing == nullptr) return true;
    showMessageBox("%s", missing);
    return false;
}

void DataSourceDialog::connectClicked(DialogView& view) {
    logPrint(LOG_DEBUG, "Connect clicked");
    WipedValues read;
    if (!readFields(view, read.values)) {
        logPrint(LOG_INFO, "RetriveDlgData failed.");
        return;
    }
    switch (tryPing(read.values)) {
        case ConnectionTestResult::Connected: view.enable(control::kOk, true); return;
        case ConnectionTestResult::Failed:
            view.enable(control::kOk, false);
            showMessageBox("Connection failed.");
            return;
        case ConnectionTestResult::NotAvailable:
            // Said plainly, never passed off as a successful Connect: the
            // values are checked, the connection is not.
            view.enable(control::kOk, true);
            showMessageBox("This build cannot test a connection: OK saves the data source untested.");
            return;
    }
}

void DataSourceDialog::okClicked(DialogView& view) {
    WipedValues read;
    if (!readFields(view, read.values)) return;
    try {
        connection::saveDataSource(read.values);
    } catch (const std::exception& error) {
        // The password cannot be protected: nothing is saved, the dialog stays open.
        showMessageBox("%s", error.what());
        return;
    }
    view.close(platform::DialogResult::Ok);
}

}  // namespace plexor::setup
