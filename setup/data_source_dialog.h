#pragma once
// The data source configuration dialog (102): edits a data source, tests it
// with Connect, and saves it on OK once a Connect succeeded.
#include <string>

#include "connection/dsn_profile.h"
#include "platform/dialog.h"
#include "setup/field_rules.h"

namespace plexor::setup {

// The message for the first value a data source cannot do without, checked in
// the dialog's order (the sign-on's own keys by its mechanism); null when the
// values are complete.
const char* firstMissingValue(const connection::DataSourceValues& values);

// Wipes the password, token and other secrets of values.
void wipeSecrets(connection::DataSourceValues& values);

class DataSourceDialog : public platform::DialogProcedure {
  public:
    // initial: what the fields start from (its name is the data source edited);
    // driver: the name the data source loads the driver by.
    DataSourceDialog(connection::DataSourceValues initial, std::string driver)
        : initial_(std::move(initial)), driver_(std::move(driver)) {}
    void initialise(platform::DialogView& view) override;
    void command(platform::DialogView& view, int id, platform::ControlEvent event) override;

  private:
    // Reads and checks the fields; false after telling the user what is missing.
    bool readFields(platform::DialogView& view, connection::DataSourceValues& values);
    void connectClicked(platform::DialogView& view);
    void okClicked(platform::DialogView& view);

    connection::DataSourceValues initial_;
    std::string driver_;
    FieldRules rules_;
    bool connected_ = false;  // the fields as they are passed a Connect
};

}  // namespace plexor::setup
