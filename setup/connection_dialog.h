#pragma once
// The connection prompt (101): completes the settings of a connection being
// opened by SQLDriverConnect and connects it.
#include "driver/handles.h"
#include "platform/dialog.h"
#include "setup/field_rules.h"

namespace plexor::setup {

class ConnectionDialog : public platform::DialogProcedure {
  public:
    explicit ConnectionDialog(driver::Connection& conn) : conn_(conn) {}
    void initialise(platform::DialogView& view) override;
    void command(platform::DialogView& view, int id, platform::ControlEvent event) override;

  private:
    // Hands the fields to the connection's settings; false after the user was
    // told which one is still missing.
    bool storeFields(platform::DialogView& view);
    void connectClicked(platform::DialogView& view);
    void okClicked(platform::DialogView& view);

    driver::Connection& conn_;
    FieldRules rules_;
    bool connected_ = false;  // by the fields as they are
};

// Opens the connection prompt; context is the connection.
platform::DialogResult promptForConnection(void* context);

// Makes the dialogs the layers below open by resource id available.
void registerDialogs();

}  // namespace plexor::setup
