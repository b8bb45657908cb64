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
// In the order they are checked, after the name; the sign-on's keys only
// when its mechanism needs them.
constexpr RequiredValue kRequiredValues[] = {
    {ConnectionKey::Server, "Server cannot be empty"},
    {ConnectionKey::User, "Username cannot be empty"},
    {ConnectionKey::Password, "Password cannot be empty"},
    {ConnectionKey::Token, "Token cannot be empty"},
};

struct WipedValues {
    DataSourceValues values;
    ~WipedValues() { wipeSecrets(values); }
};

constexpr const char* kConnectedNote = "Connected: OK saves these settings.";
constexpr const char* kUntestedNote = "Not tested: this build cannot connect.";

}  // namespace

void wipeSecrets(DataSourceValues& values) {
    for (const connection::KeyRule& rule : connection::connectionKeys()) {
        if (rule.kind == connection::KeyKind::Secret) platform::wipeSecret(values[rule.key]);
    }
}

const char* firstMissingValue(const DataSourceValues& values) {
    if (values.name.empty()) return "DSN name cannot be empty";
    const std::string& mechanism = values[ConnectionKey::AuthMechanism];
    for (const RequiredValue& required : kRequiredValues) {
        bool needed = connection::keyRule(required.key).required || needsKey(mechanism, required.key);
        if (needed && values[required.key].empty()) return required.message;
    }
    return nullptr;
}

void DataSourceDialog::initialise(DialogView& view) {
    connection::editDataSource(initial_.name);
    view.setText(control::kDataSourceName, initial_.name);
    for (const FieldControl& field : kFieldControls) showValue(view, field.key, initial_[field.key]);
    wipeSecrets(initial_);
    rules_.start(view);
    if (initial_.name.empty()) view.focus(control::kDataSourceName);
}

void DataSourceDialog::command(DialogView& view, int id, ControlEvent event) {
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

// Kept on purpose: "RetriveDlgData" (so spelt) here and in connectClicked is
// the routine that wrote these log lines in earlier releases; users and
// support scripts grep existing logs for it.
bool DataSourceDialog::readFields(DialogView& view, DataSourceValues& values) {
    logPrint(LOG_DEBUG, "RetriveDlgData - start");
    // Keys the dialog does not show keep the values it started from.
    values = initial_;
    values.name = trimmed(view.text(control::kDataSourceName));
    for (const FieldControl& field : kFieldControls) values[field.key] = shownValue(view, field.key);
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
    // A failed attempt has told the user why in one box.
    ConnectionTestResult result = tryPing(read.values);
    connected_ = result == ConnectionTestResult::Connected;
    view.enable(control::kOk, result != ConnectionTestResult::Failed);
    switch (result) {
        case ConnectionTestResult::Connected: view.setText(control::kStatus, kConnectedNote); return;
        case ConnectionTestResult::Failed: view.setText(control::kStatus, kConnectFailedNote); return;
        case ConnectionTestResult::NotAvailable:
            // Said plainly, never passed off as a successful Connect: the
            // values are checked, the connection is not.
            view.setText(control::kStatus, kUntestedNote);
            showMessageBox("This build cannot test a connection: OK saves the data source untested.");
            return;
    }
}

void DataSourceDialog::okClicked(DialogView& view) {
    WipedValues read;
    if (!readFields(view, read.values)) return;
    try {
        connection::saveDataSource(read.values, driver_.c_str());
    } catch (const std::exception& error) {
        // The password cannot be protected: nothing is saved, the dialog stays open.
        showMessageBox("%s", error.what());
        return;
    }
    view.close(platform::DialogResult::Ok);
}

}  // namespace plexor::setup
